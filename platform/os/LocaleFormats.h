#pragma once
// The user's locale as the class library's format settings: the time format of LC_TIME (from
// LC_ALL, LC_TIME or LANG, the first set) as LongTimeFormat, with its texts before and after
// noon as TimeAMString and TimePMString (rtl/DateTime.h).

#include <string>

// The picture of a time format of the C library's locale (strftime's conversions, as LC_TIME's
// t_fmt holds them): %H and %I as hh, %k, %l and the unpadded %-H and %-I as h, %M as nn, %S
// as ss, %p and %P as AMPM (which puts the picture's hours on the 12-hour clock), %T as
// hh:nn:ss, %R as hh:nn, %r as AmPmFormat (or "%I:%M:%S %p" when that is empty, as the C
// library does), %n and %t as a blank. Other conversions (the zone's %Z and %z, dates) are
// left out, and so are the blanks they leave at either end; text stays text (in double quotes,
// unless it is only blanks, ":" and "."). A format without hours gives the C locale's
// "hh:nn:ss".
std::string TimePictureOfLocaleFormat(const std::string& TimeFormat, const std::string& AmPmFormat);

// Sets LongTimeFormat, TimeAMString and TimePMString from the user's locale without changing
// the program's own (setlocale); a locale this machine lacks counts as the C locale, as the C
// library takes it. Called once at a program's start, before any thread.
void GetLocaleFormatSettings();
