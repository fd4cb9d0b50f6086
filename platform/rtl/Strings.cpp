/*
 * These functions parse and format integers, trim, change case, compare, cut substrings by 1-based
 * position and truncate UTF-8. Case handling is ASCII-only: AsciiUpper and AsciiLower touch only
 * a-z and A-Z, so other bytes pass unchanged. The 32-bit and 64-bit conversions share ParseInteger
 * and differ only in the limits they pass to it.
 */
#include "Strings.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "Exceptions.h"

namespace {

// Every byte up to and including space counts as blank, control characters among them; bytes of
// 0x80 and above do not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Reads an integer by the rules above; magnitude limits for decimal and hexadecimal text.
bool ParseInteger(const std::string& s, uint64_t decimalLimitPositive, uint64_t decimalLimitNegative,
                  uint64_t hexLimit, bool& negative, uint64_t& magnitude)
{
    size_t i = 0;
    // Only spaces are skipped before the sign; a tab makes the text invalid.
    while (i < s.size() && s[i] == ' ')
        ++i;
    negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int base = 10;
    // Hexadecimal is chosen by a leading "$", "x", "X" or "0x". Text with nothing after the
    // prefix, as in "0x" or "-", is invalid.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    const uint64_t limit = base == 16 ? hexLimit : (negative ? decimalLimitNegative : decimalLimitPositive);
    magnitude = 0;
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::toupper(c) - 'A' + 10;
        else
            return false;
        // Checks before multiplying that magnitude*base+digit stays within limit: for limit
        // 2147483647 and magnitude 214748364, digit 7 passes and digit 8 fails.
        if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return true;
}

} // namespace

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

std::string IntToHex(uint64_t Value, int Digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The do-while writes one digit for 0. Digits only pads with zeros and never truncates, so
    // IntToHex(255, 1) is "FF".
    do {
        out.insert(out.begin(), hex[Value & 15]);
        Value >>= 4;
    } while (Value);
    if (static_cast<int>(out.size()) < Digits)
        out.insert(0, static_cast<size_t>(Digits) - out.size(), '0');
    return out;
}

bool TryStrToInt(const std::string& S, int32_t& Value)
{
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(S, 2147483647u, 2147483648u, 0xFFFFFFFFu, negative, magnitude))
        return false;
    // The 32-bit pattern is negated in unsigned arithmetic, so "-2147483648" becomes 0x80000000.
    // Hex text up to 0xFFFFFFFF wraps, so "$FFFFFFFF" reads as -1.
    const uint32_t bits = static_cast<uint32_t>(negative ? 0u - magnitude : magnitude);
    Value = static_cast<int32_t>(bits);
    return true;
}

int32_t StrToIntDef(const std::string& S, int32_t Default)
{
    int32_t value;
    return TryStrToInt(S, value) ? value : Default;
}

int32_t StrToInt(const std::string& S)
{
    int32_t value;
    if (!TryStrToInt(S, value))
        throw EConvertError("'" + S + "' is not a valid integer value");
    return value;
}

bool TryStrToInt64(const std::string& S, int64_t& Value)
{
    constexpr uint64_t max = std::numeric_limits<int64_t>::max();
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(S, max, max + 1, std::numeric_limits<uint64_t>::max(), negative, magnitude))
        return false;
    // Negative magnitudes up to 2^63 wrap into range the same way.
    Value = static_cast<int64_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

int64_t StrToInt64Def(const std::string& S, int64_t Default)
{
    int64_t value;
    return TryStrToInt64(S, value) ? value : Default;
}

std::string TrimLeft(const std::string& S)
{
    auto first = std::find_if_not(S.begin(), S.end(), IsBlank);
    return std::string(first, S.end());
}

std::string TrimRight(const std::string& S)
{
    auto last = std::find_if_not(S.rbegin(), S.rend(), IsBlank);
    // base() of the reverse iterator points just past the last non-blank byte.
    return std::string(S.begin(), last.base());
}

std::string Trim(const std::string& S) { return TrimLeft(TrimRight(S)); }

std::string UpperCase(const std::string& S)
{
    std::string out(S);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

std::string LowerCase(const std::string& S)
{
    std::string out(S);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLower);
    return out;
}

int CompareText(const std::string& A, const std::string& B)
{
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared as unsigned values after ASCII upper-casing: "abc" against "ABD"
        // returns 'C' - 'D', which is -1. When one string is a prefix of the other, the length
        // difference puts the shorter first.
        const int a = static_cast<unsigned char>(AsciiUpper(A[i]));
        const int b = static_cast<unsigned char>(AsciiUpper(B[i]));
        if (a != b)
            return a - b;
    }
    return static_cast<int>(A.size()) - static_cast<int>(B.size());
}

int CompareStr(const std::string& A, const std::string& B)
{
    const int c = A.compare(B);
    // Normalised to -1, 0 or 1, because string::compare only guarantees the sign.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameText(const std::string& A, const std::string& B) { return A.size() == B.size() && CompareText(A, B) == 0; }

int Pos(const std::string& Sub, const std::string& S, int Offset)
{
    // Positions are 1-based and 0 means not found: Pos("l", "Hello", 1) is 3.
    if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size())
        return 0;
    const size_t at = S.find(Sub, static_cast<size_t>(Offset - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Copy(const std::string& S, int Index, int Count)
{
    // Index is 1-based and clamped to at least 1; substr shortens Count to what remains, so
    // Copy("Hello", 2, 9) is "ello".
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || static_cast<size_t>(Index) > S.size())
        return {};
    return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

std::string TruncateUtf8(const std::string& S, size_t MaxBytes)
{
    if (S.size() <= MaxBytes)
        return S;
    // S[MaxBytes] is the first byte cut off. While it is a continuation byte the cut moves back,
    // so the bytes "a" C3 A9 with MaxBytes 2 give "a".
    size_t n = MaxBytes;
    // Back over at most three continuation bytes to the lead byte of the cut sequence.
    for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(S[n]) & 0xC0) == 0x80; ++i)
        --n;
    return S.substr(0, n);
}
