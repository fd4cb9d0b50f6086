/*
 * Reads and writes UTF-8 against the Windows-1252 code page. Utf8Sequence checks one sequence;
 * IsValidUtf8 walks a whole text with it; Utf8OrWindows1252ToUtf8 keeps each well-formed sequence
 * and hands each stray byte alone to Windows1252ToUtf8.
 */
#include "TextEncoding.h"

#include <cstdint>

// The lead byte gives the length and its payload bits; each continuation byte adds six bits.
// Example C3 A9: length 2, code 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so
// U+00E9 with length 2.
size_t Utf8Sequence(std::string_view Text, char32_t& CodePoint)
{
    if (Text.empty())
        return 0;
    const auto lead = static_cast<uint8_t>(Text[0]);
    size_t length;
    uint32_t code;
    if (lead < 0x80) {
        CodePoint = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only start an overlong two-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of Text counts as malformed, not as partial.
    if (length > Text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(Text[k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code point each length may carry; E0 80 80 gives 0, below 0x800, so it is
    // rejected as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    CodePoint = code;
    return length;
}

namespace {

size_t SequenceLength(std::string_view Text)
{
    char32_t ignored;
    return Utf8Sequence(Text, ignored);
}

} // namespace

bool IsValidUtf8(std::string_view Text)
{
    // Empty text is valid; the loop steps by each sequence's length and stops at the first 0.
    for (size_t i = 0, n; i < Text.size(); i += n)
        if ((n = SequenceLength(Text.substr(i))) == 0)
            return false;
    return true;
}

std::string Utf8OrWindows1252ToUtf8(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        const size_t n = SequenceLength(Text.substr(i));
        if (n) {
            out += Text.substr(i, n);
            i += n;
        } else {
            // Example "A\xE9B": E9 promises three bytes but 'B' is no continuation byte, so E9
            // alone becomes C3 A9 and 'B' is read next.
            out += Windows1252ToUtf8(Text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view Text)
{
    // 0x80..0x9F; 0 marks the unassigned bytes.
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        const auto byte = static_cast<uint8_t>(c);
        uint32_t code = byte;
        // Bytes outside 0x80..0x9F, and table entries of 0, keep the byte's own value as code
        // point.
        if (byte >= 0x80 && byte <= 0x9F && high[byte - 0x80])
            code = high[byte - 0x80];
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}
