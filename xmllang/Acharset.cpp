/*
 * Converts between plain UTF-8 text and XML/HTML character references. Encoding escapes only the
 * four reserved ASCII characters. Decoding looks names up through CharEntityName, plus "apos" and
 * the numeric forms, and turns each code into UTF-8 with CodePointToUtf8.
 */
#include "xmllang/Acharset.h"

#include <algorithm>

#include "xmllang/TextEncoding.h"

namespace {

// With "&" at position p, the ";" must lie before p + 20, so a name has at most 18 characters.
constexpr int ReferenceWindow = 20; // the "&" and the 19 characters after it

// Codes 160 to 255.
constexpr const char* Latin1Names[96] = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
    "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
    "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute",
    "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute",
    "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute",
    "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde",
    "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc",
    "uuml", "yacute", "thorn", "yuml"};

// The code of "#N" or "#xH" when it names a character (1 to U+10FFFF, no surrogate), else -1.
int NumericReferenceCode(const std::string& Name)
{
    if (Name.size() < 2 || Name[0] != '#')
        return -1;
    const bool hex = Name[1] == 'x' || Name[1] == 'X';
    const size_t first = hex ? 2 : 1;
    if (first >= Name.size())
        return -1;
    int code = 0;
    for (size_t i = first; i < Name.size(); ++i) {
        const char c = Name[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        code = code * (hex ? 16 : 10) + digit;
        // This is checked after every digit, so a long digit string stops before the int can
        // overflow; "#x41" reads as 65.
        if (code > 0x10FFFF)
            return -1;
    }
    // Zero and the surrogate range give -1, so "&#0;" stays as written.
    return code >= 1 && (code < 0xD800 || code > 0xDFFF) ? code : -1;
}

int ReferenceCode(const std::string& Name)
{
    // An empty name would equal the "" that CharEntityName returns for unnamed codes, and "&;"
    // would then decode as code 0.
    if (Name.empty())
        return -1;
    for (int code = 0; code < 256; ++code)
        if (Name == CharEntityName(code))
            return code;
    if (Name == "apos")
        return '\'';
    return NumericReferenceCode(Name);
}

} // namespace

const char* CharEntityName(int Code)
{
    switch (Code) {
    case '"':
        return "quot";
    case '&':
        return "amp";
    case '<':
        return "lt";
    case '>':
        return "gt";
    default:
        return Code >= 160 && Code <= 255 ? Latin1Names[Code - 160] : "";
    }
}

std::string EncodeCharEntities(const std::string& Text)
{
    std::string s;
    s.reserve(Text.size());
    for (const char c : Text) {
        const unsigned char code = static_cast<unsigned char>(c);
        // Bytes from 128 up, which include every byte of a multi-byte UTF-8 sequence, are copied
        // unchanged.
        const char* name = code < 128 ? CharEntityName(code) : "";
        if (*name != '\0')
            s.append("&").append(name).append(";");
        else
            s += c;
    }
    return s;
}

std::string DecodeCharEntities(const std::string& Text)
{
    std::string s;
    s.reserve(Text.size());
    size_t p = 0;
    while (p < Text.size()) {
        if (Text[p] != '&') {
            s += Text[p++];
            continue;
        }
        const size_t end = std::min(Text.size(), p + ReferenceWindow);
        size_t q = p + 1;
        while (q < end && Text[q] != ';' && Text[q] != '&')
            ++q;
        // Only the "&" is emitted and scanning resumes right after it, so an "&" found inside the
        // window is tried again as the start of its own reference; for example, "&&amp;" gives
        // "&&".
        if (q >= end || Text[q] != ';') {
            // No ";" within reach, or another "&" starts before it: an ordinary "&".
            s += Text[p++];
            continue;
        }
        const int code = ReferenceCode(Text.substr(p + 1, q - p - 1));
        if (code >= 0)
            s += CodePointToUtf8(static_cast<unsigned>(code));
        else
            s.append(Text, p, q - p + 1);
        // The output is not rescanned: "&amp;lt;" becomes "&lt;", not "<".
        p = q + 1;
    }
    return s;
}
