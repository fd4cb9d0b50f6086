// The locale's time format as the class library's picture, and its reading from the user's
// locale. The formats are those of the C library's locales (LC_TIME's t_fmt and t_fmt_ampm),
// so that no test needs a locale installed.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "os/LocaleFormats.h"
#include "rtl/DateTime.h"
#include "support/TestEnvironment.h"

namespace {

TEST(LocaleFormats, TimeFormatsOfTheLocalesAsPictures)
{
    struct Case {
        const char* Locale;
        const char* TimeFormat;
        const char* AmPmFormat;
        const char* Picture;
    };
    const Case cases[] = {
        {"C, POSIX", "%H:%M:%S", "%I:%M:%S %p", "hh:nn:ss"},
        {"de_DE", "%T", "", "hh:nn:ss"},
        {"en_US", "%r", "%I:%M:%S %p", "hh:nn:ss AMPM"},
        {"en_GB", "%T", "%l:%M:%S %P %Z", "hh:nn:ss"},
        {"%r in en_GB", "%r", "%l:%M:%S %P %Z", "h:nn:ss AMPM"},  // %l unpadded, %P as %p, the zone goes
        {"%r without its format", "%r", "", "hh:nn:ss AMPM"},      // the C library's own
        {"%r in its own format", "%r", "%r", "hh:nn:ss AMPM"},
        {"unpadded %-I, no seconds", "%-I:%M %p", "", "h:nn AMPM"},
        {"padded %0l and unpadded %-M", "%0l.%-M %p", "", "hh.n AMPM"},
        {"%R", "%R", "", "hh:nn"},
        {"ar_EG", "%Z %I:%M:%S %p", "", "hh:nn:ss AMPM"},       // the zone and its blank go
        {"zh_HK", "%p %I時%M分%S秒 %Z", "", "AMPM hh\"時\"nn\"分\"ss\"秒\""},
        {"ja_JP", "%H時%M分%S秒", "%p%I時%M分%S秒", "hh\"時\"nn\"分\"ss\"秒\""},
        {"fi_FI", "%H.%M.%S", "", "hh.nn.ss"},
        {"nb_NO", "kl. %H.%M %z", "", "\"kl. \"hh.nn"},            // letters stay text
        {"text with %% and %n", "%H h%n%M%%", "", "hh\" h \"nn\"%\""},
        {"no hours", "%M:%S", "", "hh:nn:ss"},
        {"empty", "", "", "hh:nn:ss"},
        {"a % at the end", "%H:%M %", "", "hh:nn"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimePictureOfLocaleFormat(c.TimeFormat, c.AmPmFormat), c.Picture) << c.Locale;
}

TEST(LocaleFormats, TheUsersLocaleSetsTheTimeSettingsAndLeavesTheProgramsLocale)
{
    const std::string programs = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        const ScopedEnv all("LC_ALL", locale);
        const ScopedLocaleTime before("h", "", "");
        GetLocaleFormatSettings();
        EXPECT_EQ(LongTimeFormat, "hh:nn:ss") << locale; // a locale this machine lacks counts as C
        EXPECT_EQ(TimeAMString, "AM") << locale;
        EXPECT_EQ(TimePMString, "PM") << locale;
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), programs) << locale;
    }
}

} // namespace
