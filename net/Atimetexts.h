#pragma once
// The time texts of Daytime servers (RFC 867: a readable date and time in no fixed layout)
// and of NIST servers (one line of fixed layout), read into a date, a time and a zone.

#include <string>

#include "rtl/DateTime.h"

struct TATextTime {
    TDateTime Time = 0; // the date and time as written, without the zone applied
    int Zone = 0;       // minutes east of UTC named by the text; 0 when none
};

// A tolerant reading of a Daytime answer: day, month (number or English name), year, time and
// zone (an abbreviation of the zone table, or a number: "+hhmm" and "hhmm" east of UTC, "-hhmm"
// west), in any order. False when the text does
// not give a valid date and time.
bool ParseDayTimeText(const std::string& Text, TATextTime& Result);

// The date and time fields of a NIST line ("53056 04-01-01 12:34:56 00 0 0 50.0 UTC(NIST) *").
bool ParseNistText(const std::string& Text, TATextTime& Result);

// Minutes east of UTC of a zone abbreviation of the table, ignoring case; -1 when unknown.
int FindTimeZone(const std::string& Text);
