/*
 * Converts Latin-1 text to UTF-8 and tells which of the two a byte string holds. Utf8OrLatin1
 * checks the whole string with IsValidUtf8; when the check fails, it passes the string to
 * Latin1ToUtf8, which encodes each byte as its own code point through CodePointToUtf8.
 */
#include "xmllang/TextEncoding.h"

std::string CodePointToUtf8(unsigned CodePoint)
{
    std::string s;
    // The range picks 1 to 4 bytes. For example, U+00E9 is below 0x800, so 0xC0 | 3 and 0x80 |
    // 0x29 give C3 A9.
    if (CodePoint < 0x80) {
        s += static_cast<char>(CodePoint);
    } else if (CodePoint < 0x800) {
        s += static_cast<char>(0xC0 | (CodePoint >> 6));
        s += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else if (CodePoint < 0x10000) {
        s += static_cast<char>(0xE0 | (CodePoint >> 12));
        s += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (CodePoint >> 18));
        s += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (CodePoint & 0x3F));
    }
    return s;
}

std::string Latin1ToUtf8(const std::string& Text)
{
    std::string s;
    // Bytes below 0x80 stay one byte and the others become two, so the input size is a lower bound
    // for the result.
    s.reserve(Text.size());
    for (const char c : Text)
        s += CodePointToUtf8(static_cast<unsigned char>(c));
    return s;
}

bool IsValidUtf8(const std::string& Text)
{
    size_t i = 0;
    while (i < Text.size()) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        size_t follow;
        unsigned least;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // A lead byte sets how many continuation bytes follow and the smallest code point that
        // length may encode. Stray continuation bytes and bytes from F8 up fail.
        if ((c & 0xE0) == 0xC0)
            follow = 1, least = 0x80, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            follow = 2, least = 0x800, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            follow = 3, least = 0x10000, cp = c & 0x07;
        else
            return false;
        // The last continuation byte sits at i + follow, so a sequence cut off by the end of the
        // text fails here.
        if (i + follow >= Text.size())
            return false;
        for (size_t k = 1; k <= follow; ++k) {
            const unsigned char f = static_cast<unsigned char>(Text[i + k]);
            if ((f & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (f & 0x3F);
        }
        // This rejects overlong forms such as C0 80 (0 is below 0x80), values past U+10FFFF and
        // surrogate halves.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

std::string Utf8OrLatin1(const std::string& Text)
{
    // The choice covers the whole text: one invalid sequence anywhere makes every byte be read as
    // Latin-1, valid UTF-8 sequences included.
    return IsValidUtf8(Text) ? Text : Latin1ToUtf8(Text);
}
