/*
 * Implements the text helpers as plain scans over bytes, with no state kept between calls.
 * Character sets are strings tested by InSet, and numbers are read with StrToIntDef, so a
 * non-number counts as 0. EncodeRfc2047Text builds its encoded words itself, while the decoding
 * and Base64 functions hand the work to DecodeHeaderWords and TARfc822Converter.
 */
#include "mail/MessageText.h"

#include <algorithm>

#include "mail/Arfc822converter.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"

namespace {

bool InSet(char c, const std::string& CharSet)
{
    return CharSet.find(c) != std::string::npos;
}

// A decimal number as the class library reads it; a text that is no number reads as 0.
int NumberOrZero(const std::string& Text)
{
    return StrToIntDef(Text, 0);
}

bool IsWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || InSet(c, "!*+-/");
}

} // namespace

std::string TrimCharsLeft(const std::string& Text, const std::string& CharSet)
{
    size_t first = 0;
    while (first < Text.size() && InSet(Text[first], CharSet))
        ++first;
    return Text.substr(first);
}

std::string TrimChars(const std::string& Text, const std::string& CharSet)
{
    std::string s = TrimCharsLeft(Text, CharSet);
    while (!s.empty() && InSet(s.back(), CharSet))
        s.pop_back();
    return s;
}

std::string RemoveChars(const std::string& Text, const std::string& CharSet)
{
    std::string s;
    for (const char c : Text)
        if (!InSet(c, CharSet))
            s += c;
    return s;
}

bool IsIpAddress(const std::string& Text)
{
    std::string s = TrimChars(Text, "\t\r\n[] ");
    if (s.size() < 7 || s.size() > 15)
        return false;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? s.find('.') : s.size();
        if (dot == std::string::npos)
            return false;
        const int number = NumberOrZero(s.substr(0, dot));
        if (number < 1 || number > 255)
            return false;
        s.erase(0, std::min(dot + 1, s.size()));
    }
    return true;
}

std::string EncodeRfc2047Text(const std::string& Text)
{
    // Encoding is needed for "=" (61) or for any byte outside printable ASCII other than tab,
    // blank, CR and LF.
    const bool plain = std::all_of(Text.begin(), Text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= 33 && u <= 60) || (u >= 62 && u <= 126) || c == '\t' || c == ' ' || c == '\r' || c == '\n';
    });
    if (plain)
        return Text;
    static const char digits[] = "0123456789ABCDEF";
    const bool utf8 = IsValidUtf8(Text);
    const std::string start = utf8 ? "=?UTF-8?Q?" : "=?ISO-8859-1?Q?";
    // Words of at most 75 characters, never ending inside a UTF-8 character; readers drop the
    // blank between two words.
    constexpr size_t WordLength = 75;
    std::string result, word;
    for (size_t i = 0; i < Text.size();) {
        size_t length = 1;
        // In UTF-8 text a character is taken whole with its continuation bytes, so no word ends
        // inside one.
        if (utf8)
            while (i + length < Text.size() && (static_cast<unsigned char>(Text[i + length]) & 0xC0) == 0x80)
                ++length;
        std::string encoded;
        for (size_t k = i; k < i + length; ++k) {
            const char c = Text[k];
            const unsigned char u = static_cast<unsigned char>(c);
            if (IsWordCharacter(c))
                encoded += c;
            else if (c == ' ')
                encoded += '_';
            else
                encoded += {'=', digits[u >> 4], digits[u & 15]};
        }
        // Example: with "=?UTF-8?Q?" (10) and 60 characters held, "é" as "=C3=A9" makes 10 + 60 +
        // 6 + 2 = 78 > 75, so a new word begins; a lone "é" gives "=?UTF-8?Q?=C3=A9?=".
        if (!word.empty() && start.size() + word.size() + encoded.size() + 2 > WordLength) {
            result += (result.empty() ? "" : " ") + start + word + "?=";
            word.clear();
        }
        word += encoded;
        i += length;
    }
    return result + (result.empty() ? "" : " ") + start + word + "?=";
}

std::string DecodeRfc2047Text(const std::string& Text)
{
    return DecodeHeaderWords(Text);
}

std::string ExtractHtmlText(const std::string& Html, bool SkipToBody)
{
    auto at = [&](size_t i, const char* tag) { return SameText(Html.substr(i, std::char_traits<char>::length(tag)), tag); };
    std::string s;
    bool inBody = !SkipToBody;
    bool inTag = false;
    for (size_t i = 0; i < Html.size(); ++i) {
        const char c = Html[i];
        if (inTag) {
            inTag = c != '>';
        } else if (!inBody) {
            // Before the body only "<body" is sought, and the rest of that tag is skipped; with no
            // body tag the result is empty.
            if (at(i, "<body"))
                inBody = inTag = true;
        } else if (at(i, "</body")) {
            break;
        } else if (at(i, "<br>")) {
            s += "\r\n";
            i += 3;
        } else if (at(i, "<p>")) {
            s += "\r\n\r\n";
            i += 2;
        } else if (c == '<') {
            inTag = true;
        } else if (c != '\r' && c != '\n' && c != '\t') {
            s += c;
        }
    }
    return s;
}

void ExtractMailAddresses(const std::string& Text, TStrings& List)
{
    static const std::string delimiters = "\t\n\r ()<>,;@{}";
    static const std::string leading = " \t\r\n()[],;@<>";
    std::string text = TrimCharsLeft(Text, leading);
    for (size_t p = text.find('@'); p != std::string::npos; p = text.find('@')) {
        size_t end = p + 1;
        // "@" is a delimiter, so the address stops at a second one.
        while (end < text.size() && !InSet(text[end], delimiters) && text[end] != '"')
            ++end;
        size_t start = 0;
        bool quoted = false;
        for (size_t k = p; k-- > 0;) {
            if (text[k] == '"')
                quoted = !quoted;
            else if (!quoted && InSet(text[k], delimiters)) {
                start = k + 1;
                break;
            }
        }
        const std::string candidate = TrimChars(text.substr(start, end - start), "<> ");
        if (!candidate.empty() && List.IndexOf(candidate) < 0)
            List.Add(candidate);
        text = TrimCharsLeft(text.substr(end), leading);
    }
}

std::string EncodeBase64String(const std::string& Text, int Length)
{
    // A negative Length counts as 0.
    const size_t length = std::min(static_cast<size_t>(std::max(Length, 0)), Text.size());
    return TARfc822Converter::EncodeBase64(Text.substr(0, length));
}

std::string DecodeBase64String(const std::string& Text)
{
    return TARfc822Converter::DecodeBase64(Text);
}
