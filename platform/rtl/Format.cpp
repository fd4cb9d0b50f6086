/*
 * Expands printf-like directives of the form %[index:][-][width][.precision]type, with type d, f
 * or s in either case, against a list of TVarRec arguments. Formatter walks the format once. It
 * copies plain text, turns %% into %, and for each directive parses it, converts the next argument
 * and pads the result to the width. Arguments are taken in order from an index that an "N:" prefix
 * resets. A malformed directive, a missing argument or an argument of the wrong kind throws
 * EConvertError.
 */
#include "Format.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Exceptions.h"

namespace {

// Widths and precisions beyond this are taken for a broken format, not a request for megabytes.
constexpr int MaxFieldSize = 4096;

struct Directive {
    bool leftJustify = false;
    int width = 0;
    // -1 means no precision was given: %f then uses 2 decimals and %s the whole string; a '.' with
    // no digits gives 0.
    int precision = -1; // none given
    char type = 0;
};

class Formatter {
public:
    Formatter(const std::string& fmt, std::initializer_list<TVarRec> args) : fmt_(fmt), args_(args) {}

    std::string Run()
    {
        std::string out;
        while (at_ < fmt_.size()) {
            const char c = fmt_[at_++];
            if (c != '%')
                out += c;
            else if (at_ < fmt_.size() && fmt_[at_] == '%') {
                out += '%';
                ++at_;
            } else {
                const Directive d = ParseDirective();
                out += Pad(Convert(d), d);
            }
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const
    {
        throw EConvertError("Format '" + fmt_ + "' invalid or incompatible with argument");
    }

    // Returns false with value untouched when no digit starts at at_. A number above MaxFieldSize
    // throws, which bounds widths, precisions and argument indexes alike.
    bool ReadNumber(int& value)
    {
        if (at_ >= fmt_.size() || fmt_[at_] < '0' || fmt_[at_] > '9')
            return false;
        value = 0;
        while (at_ < fmt_.size() && fmt_[at_] >= '0' && fmt_[at_] <= '9') {
            value = value * 10 + (fmt_[at_++] - '0');
            if (value > MaxFieldSize)
                Invalid();
        }
        return true;
    }

    bool Next(char c)
    {
        if (at_ < fmt_.size() && fmt_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    Directive ParseDirective()
    {
        Directive d;
        int number;
        bool haveWidth = false;
        // A leading number is an argument index when ':' follows ("%1:s") and the width otherwise
        // ("%5d"). After a width no '-' is looked for, while after an index "%1:-5d" still takes
        // '-' and a width.
        if (ReadNumber(number)) {
            if (Next(':'))
                argIndex_ = static_cast<size_t>(number);
            else {
                d.width = number;
                haveWidth = true;
            }
        }
        if (!haveWidth) {
            d.leftJustify = Next('-');
            ReadNumber(d.width);
        }
        if (Next('.')) {
            d.precision = 0;
            ReadNumber(d.precision);
        }
        if (at_ >= fmt_.size())
            Invalid();
        const char type = fmt_[at_++];
        // ASCII capitals are lowered by adding 32, so %D, %F and %S work as d, f and s.
        d.type = type >= 'A' && type <= 'Z' ? static_cast<char>(type + 32) : type;
        return d;
    }

    const TVarRec& NextArgument()
    {
        if (argIndex_ >= args_.size())
            Invalid();
        // Each directive takes the argument at argIndex_ and moves past it, so "%1:s %s" writes
        // arguments 1 and 2.
        return args_.begin()[argIndex_++];
    }

    std::string Convert(const Directive& d)
    {
        const auto& value = NextArgument().Value();
        switch (d.type) {
        case 'd':
            // The magnitude is negated in unsigned arithmetic, so INT64_MIN becomes
            // 9223372036854775808 without signed overflow.
            if (const auto* i = std::get_if<int64_t>(&value))
                return Decimal(*i < 0, *i < 0 ? 0u - static_cast<uint64_t>(*i) : static_cast<uint64_t>(*i),
                               d.precision);
            if (const auto* u = std::get_if<uint64_t>(&value))
                return Decimal(false, *u, d.precision);
            break;
        case 'f':
            if (const auto* f = std::get_if<double>(&value))
                return Fixed(*f, d.precision < 0 ? 2 : d.precision);
            break;
        case 's':
            if (const auto* s = std::get_if<std::string>(&value))
                return d.precision < 0 ? *s : s->substr(0, static_cast<size_t>(d.precision));
            break;
        }
        // Reached for a type other than d, f or s, or for an argument of another kind, such as a
        // string given to %d.
        Invalid();
    }

    static std::string Decimal(bool negative, uint64_t magnitude, int precision)
    {
        std::string digits = std::to_string(magnitude);
        // For %d the precision is the least number of digits, padded with zeros before the sign:
        // %.3d of -5 gives "-005".
        if (precision > static_cast<int>(digits.size()))
            digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    static std::string ToChars(double value, int precision)
    {
        // Room for the 309 integer digits of the largest double, sign, point and decimals.
        std::string text(330 + static_cast<size_t>(precision), '\0');
        const auto result =
            std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, precision);
        // Keeps only what to_chars wrote into the worst-case buffer.
        text.resize(static_cast<size_t>(result.ptr - text.data()));
        return text;
    }

    // Fixed notation, rounding an exact half away from zero as the class library does
    // (to_chars would round it to even: 0.0625 to "0.062" instead of "0.063").
    static std::string Fixed(double value, int precision)
    {
        // Infinities and NaN are written as to_chars writes them, with no check for a half.
        if (!std::isfinite(value))
            return ToChars(value, precision);
        // 25 more digits show whether the value lies exactly on the half: a double near it but
        // not on it differs within far fewer digits.
        const std::string probe = ToChars(value, precision + 25);
        // half indexes the first digit past the requested precision: 0.0625 at precision 3 probes
        // "0.0625000..." and finds '5' followed only by zeros.
        const size_t half = probe.find('.') + static_cast<size_t>(precision) + 1;
        if (probe[half] == '5' && probe.find_first_not_of('0', half + 1) == std::string::npos)
            value = std::nextafter(value, value < 0 ? -std::numeric_limits<double>::infinity()
                                                    : std::numeric_limits<double>::infinity());
        return ToChars(value, precision);
    }

    static std::string Pad(std::string text, const Directive& d)
    {
        // Spaces go on the left unless '-' was given; text longer than the width is never cut.
        if (static_cast<int>(text.size()) < d.width) {
            const size_t fill = static_cast<size_t>(d.width) - text.size();
            text.insert(d.leftJustify ? text.size() : 0, fill, ' ');
        }
        return text;
    }

    // Formatter keeps a reference to the format and a view of the argument list, so it must not
    // outlive either.
    const std::string& fmt_;
    std::initializer_list<TVarRec> args_;
    size_t at_ = 0;
    size_t argIndex_ = 0;
};

} // namespace

// The temporary Formatter lives only for this call, so its references to Fmt and Args stay valid
// while it runs.
std::string Format(const std::string& Fmt, std::initializer_list<TVarRec> Args) { return Formatter(Fmt, Args).Run(); }
