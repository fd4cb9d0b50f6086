/*
 * Applies Windows' naming rules to UTF-8 text. DecodeAt is a strict decoder shared by validation
 * and folding: CheckName decodes the whole name, refuses forbidden characters and counts UTF-16
 * units against a limit, while FoldName maps each character to its uppercase form and keeps
 * undecodable bytes as they are, so any byte string can still be compared.
 */
#include "RegistryNames.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace {

// The C library's Unicode tables, whatever locale the program runs in.
locale_t UnicodeLocale()
{
    // Made once per process; when the locale cannot be made it stays null and Upper leaves
    // non-ASCII characters unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

char32_t Upper(char32_t C)
{
    // ASCII is mapped directly, independent of the locale.
    if (C < 0x80)
        return C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C;
    const locale_t locale = UnicodeLocale();
    return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(C), locale)) : C;
}

void AppendUtf8(std::string& Text, char32_t C)
{
    if (C < 0x80) {
        Text += static_cast<char>(C);
    } else if (C < 0x800) {
        Text += static_cast<char>(0xC0 | (C >> 6));
        Text += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Text += static_cast<char>(0xE0 | (C >> 12));
        Text += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Text += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Text += static_cast<char>(0xF0 | (C >> 18));
        Text += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Text += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Text += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// The character at Text[At] and its length in bytes; 0 as length for a byte that does not
// begin a well-formed sequence (overlong forms and surrogates included).
char32_t DecodeAt(const std::string& Text, size_t At, size_t& Length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(Text[i]); };
    const unsigned char lead = byte(At);
    Length = 0;
    if (lead < 0x80) {
        Length = 1;
        return lead;
    }
    // A continuation byte (0x80 to 0xBF) as lead gives size 0; leads above 0xF4 would start code
    // points beyond U+10FFFF.
    const size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (size == 0 || lead > 0xF4 || At + size > Text.size())
        return 0;
    // 0x7F >> size keeps the lead's payload bits: for "é", C3 A9, c starts at 0x03 and becomes
    // (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> size);
    for (size_t i = 1; i < size; ++i) {
        if ((byte(At + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(At + i) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms such as C0 80 for U+0000, which decodes below Smallest[2] = 0x80.
    if (c < Smallest[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    Length = size;
    return c;
}

// Length in UTF-16 units, as Windows counts; false when Name is not UTF-8 or holds a
// character that Forbidden refuses.
bool CheckName(const std::string& Name, size_t MaxLength, bool (*Forbidden)(char32_t))
{
    std::u32string characters;
    if (!DecodeUtf8(Name, characters))
        return false;
    size_t units = 0;
    for (char32_t c : characters) {
        if (Forbidden(c))
            return false;
        // U+1F600 counts 2, so 128 such characters make 256 units and exceed the key limit of 255.
        units += c >= 0x10000 ? 2 : 1;
    }
    return units <= MaxLength;
}

} // namespace

bool DecodeUtf8(const std::string& Name, std::u32string& Characters)
{
    Characters.clear();
    for (size_t at = 0, length = 0; at < Name.size(); at += length) {
        const char32_t c = DecodeAt(Name, at, length);
        if (length == 0)
            return false;
        Characters += c;
    }
    return true;
}

bool ValidKeyName(const std::string& Name)
{
    return !Name.empty() &&
           CheckName(Name, MaxKeyNameLength, [](char32_t c) { return IsControlCharacter(c) || c == U'\\'; });
}

bool ValidValueName(const std::string& Name)
{
    return CheckName(Name, MaxValueNameLength, [](char32_t) { return false; });
}

std::string FoldName(const std::string& Name)
{
    std::string folded;
    folded.reserve(Name.size());
    // Advancing at least one byte past an undecodable byte keeps the loop moving.
    for (size_t at = 0, length = 0; at < Name.size(); at += std::max<size_t>(length, 1)) {
        const char32_t c = DecodeAt(Name, at, length);
        if (length == 0)
            folded += Name[at];
        else
            AppendUtf8(folded, Upper(c));
    }
    return folded;
}

// Both names are folded on every call.
bool SameKeyName(const std::string& A, const std::string& B) { return FoldName(A) == FoldName(B); }
