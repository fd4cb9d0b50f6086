/*
 * Reads and writes decimal numbers with the locale's separator. Text is mapped to the '.' that
 * std::from_chars expects before parsing, and the output of Format's "%f" has its '.' replaced
 * afterwards.
 */
#include "FloatText.h"

#include <charconv>
#include <clocale>
#include <cmath>

#include "Exceptions.h"
#include "Format.h"
#include "Strings.h"

char DecimalSeparator()
{
    // Only the first character of the locale's decimal point is used; '.' is used when the locale
    // gives none.
    const lconv* conventions = std::localeconv();
    return conventions && conventions->decimal_point && conventions->decimal_point[0] ? conventions->decimal_point[0]
                                                                                      : '.';
}

bool TryStrToFloat(const std::string& S, double& Value)
{
    std::string text = Trim(S);
    const char separator = DecimalSeparator();
    // A '.' is refused where the locale uses another separator, so text written for another locale
    // fails instead of being misread.
    if (separator != '.' && text.find('.') != std::string::npos)
        return false;
    for (char& c : text)
        if (c == separator)
            c = '.';
    // from_chars takes no leading '+', so one is dropped. "+-1" keeps it and fails, and a lone "+"
    // becomes empty and fails.
    if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-'))
        text.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed; overflow and the inf or nan that from_chars accepts are
    // refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    Value = value;
    return true;
}

std::string FormatFloat(const std::string& Pattern, double Value)
{
    // Only "0", or "0." followed by at least one zero, is accepted; "0." alone is not.
    const bool valid = Pattern == "0" || (Pattern.size() > 2 && Pattern.compare(0, 2, "0.") == 0 &&
                                          Pattern.find_first_not_of('0', 2) == std::string::npos);
    if (!valid || !std::isfinite(Value))
        throw EConvertError("Cannot format " + std::to_string(Value) + " as '" + Pattern + "'");
    const int digits = Pattern == "0" ? 0 : static_cast<int>(Pattern.size()) - 2;
    // Format's %f rounds an exact half away from zero: FormatFloat("0.000", 0.0625) gives "0.063".
    std::string text = Format("%." + std::to_string(digits) + "f", {Value});
    if (const size_t point = text.find('.'); point != std::string::npos)
        text[point] = DecimalSeparator();
    return text;
}
