#pragma once
// The class library's Format: directives %[index:][-][width][.precision]type with the types
//   d  a whole number; the precision is the least number of digits, padded with zeros
//      ("%.03d" of 7 is "007", "%.d" of 0 is "0")
//   f  a floating-point number with precision decimals (2 by default) and "." as separator;
//      halves round away from zero
//   s  text; the precision is the most characters taken
// and "%%" for "%". The width pads with blanks on the left, or on the right after "-"; an
// index chooses the argument for this directive and the ones after it. A directive that is
// malformed, has no argument or an argument of another kind raises EConvertError.
//
//   Format("%.02d:%s", {minutes, host})

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>

// One argument of Format: a whole number (signed or unsigned), a double or a text.
class TVarRec {
public:
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    TVarRec(T Value)
    {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<int64_t>(Value);
        else
            value_ = static_cast<uint64_t>(Value);
    }
    TVarRec(double Value) : value_(Value) {}
    TVarRec(const char* Value) : value_(std::string(Value)) {}
    TVarRec(std::string Value) : value_(std::move(Value)) {}

    const std::variant<int64_t, uint64_t, double, std::string>& Value() const { return value_; }

private:
    std::variant<int64_t, uint64_t, double, std::string> value_;
};

std::string Format(const std::string& Fmt, std::initializer_list<TVarRec> Args);
