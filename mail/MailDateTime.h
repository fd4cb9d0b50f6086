#pragma once
// The date of a message: the RFC 822 form (Mon, 05 Feb 2001 13:05:09 +0100) and the RFC 2060
// (IMAP) form (5-Feb-2001 13:05:09 +0100), parsed into parts and built from them, with the
// parts' zone and normalisation of parts that run out of range.

#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"

class TARfc822DateTime : public TObject {
public:
    // The local zone, and the local time now.
    TARfc822DateTime();

    int Day() const { return day_; }
    int Month() const { return month_; }
    int Year() const { return year_; }
    int Hour() const { return hour_; }
    int Minute() const { return minute_; }
    int Second() const { return second_; }
    // Offset of the parts from UTC in minutes, positive east.
    int TimeZone() const { return timeZone_; }
    const std::string& Rfc822Date() const { return rfc822Date_; }
    const std::string& Rfc2060Date() const { return rfc2060Date_; }

    // Each setter stores the part and normalises (the texts are not rebuilt). Parts of any size
    // are taken; a date beyond 0001-01-01 to 9999-12-31 becomes the nearest of them.
    void SetDay(int Value);
    void SetMonth(int Value);
    void SetYear(int Value);
    void SetHour(int Value);
    void SetMinute(int Value);
    void SetSecond(int Value);
    // The same moment in the new zone; the texts are rebuilt. A zone is held within a day either
    // way (-2359 to +2359), here and where one is read.
    void SetTimeZone(int Value);
    void ConvertToLocal();

    // Normalises the parts and returns their value.
    TDateTime GetDateTime();
    // Splits the value into parts (milliseconds dropped) and rebuilds the texts.
    void SetDateTime(TDateTime Value);

    // Parse into the parts (an empty text changes nothing). SetRfc822Date reads the forms of
    // RFC 5322 and its obsolete syntax as mail readers do (seconds optional, folding white space,
    // zone names; a missing zone reads as 0; a year below 100 means 1969..2068); a text that is no
    // such date changes no part. SetRfc2060Date stops where a part is missing, and the parts read
    // so far keep their new values.
    void SetRfc822Date(const std::string& Text);
    void SetRfc2060Date(const std::string& Text);
    void BuildDateStrings();

    // Copies the value, its parts, zone and texts.
    void Assign(const TARfc822DateTime& Source);

    int GetDaysInMonth() const;
    // The local zone now, in minutes east of UTC.
    static int LocalTimeZone();

private:
    TDateTime dateTime_ = 0;
    int day_ = 30, month_ = 12, year_ = 1899;
    int hour_ = 0, minute_ = 0, second_ = 0;
    int timeZone_ = 0;
    std::string rfc822Date_, rfc2060Date_;
};
