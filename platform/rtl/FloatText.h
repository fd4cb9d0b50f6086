#pragma once
// Numbers as text the way the class library writes and reads them for people: with the
// locale's decimal separator (LC_NUMERIC as the program set it; "." in the C locale).

#include <string>

char DecimalSeparator();
// Blanks around the number, a sign, digits with at most one decimal separator and an exponent;
// false for anything else (also for a "." where the locale's separator is another).
bool TryStrToFloat(const std::string& S, double& Value);
// Pattern "0" or "0." followed by zeros: the value rounded to that many decimals (halves
// away from zero) with the locale's separator. Raises EConvertError for another pattern or a
// value that is not finite.
std::string FormatFloat(const std::string& Pattern, double Value);
