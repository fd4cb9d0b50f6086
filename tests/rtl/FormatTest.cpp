/*
 * Tests Format, which takes a picture and a braced list of integers, doubles and strings. Width,
 * precision and left alignment work as in printf, with the differences shown here. Whole numbers
 * are never shortened by a precision, and halves round away from zero. A directive whose argument
 * is missing or of the wrong type, or a broken picture, raises EConvertError.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "support/TestHelpers.h"

namespace {

struct Case {
    std::string formatted;
    std::string expected;
};

void ExpectAll(const std::vector<Case>& cases)
{
    // The trace names a failing entry by its index in the list.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(cases[i].formatted, cases[i].expected);
    }
}

TEST(Format, TheSystemsFormats)
{
    ExpectAll({
        {Format("%.04d-%.02d-%.02d %.02d:%.02d:%.02d,%.03d", {2026, 12, 11, 10, 59, 29, 47}),
         "2026-12-11 10:59:29,047"},
        {Format("%.04d-%.02d-%.02d", {1, 2, 3}), "0001-02-03"},
        {Format("%.d.%.03d", {0, 250}), "0.250"},
        {Format("%.d:%.02d", {1, 5}), "1:05"},
        {Format("%.d:%.02d:%.02d", {2, 0, 7}), "2:00:07"},
        {Format("%d,%.03d sec.", {0, 250}), "0,250 sec."},
        {Format("%.6f ms", {0.00095367431640625}), "0.000954 ms"},
        {Format("%.3f ms", {15.2587890625}), "15.259 ms"},
        {Format("was not synchronized for %d minutes.", {720}), "was not synchronized for 720 minutes."},
        {Format("using time server '%s'", {std::string("ntp.example")}), "using time server 'ntp.example'"},
    });
}

TEST(Format, WholeNumbers)
{
    // A precision pads with zeros to that many digits after the sign: -5 at %.03d becomes -005,
    // and %5.3d puts 007 in five columns.
    ExpectAll({
        {Format("%.d", {0}), "0"}, // printf would write nothing
        {Format("%d", {0}), "0"},
        {Format("%.03d", {-5}), "-005"},
        {Format("%.2d", {12345}), "12345"},
        {Format("%5d|", {42}), "   42|"},
        {Format("%-5d|", {42}), "42   |"},
        {Format("%5.3d|", {7}), "  007|"},
        {Format("%1d", {-42}), "-42"},
        {Format("%d", {INT64_MIN}), "-9223372036854775808"},
        {Format("%d", {UINT64_MAX}), "18446744073709551615"},
        {Format("%d", {static_cast<uint16_t>(65535)}), "65535"},
        {Format("%D", {3u}), "3"},
    });
}

// A bare %f shows two decimals, and a float argument formats as a double would.
TEST(Format, FixedPointRoundsHalvesAwayFromZero)
{
    ExpectAll({
        {Format("%f", {1.5}), "1.50"},
        {Format("%.3f", {0.0625}), "0.063"}, // exactly half: printf gives 0.062
        {Format("%.3f", {-0.0625}), "-0.063"},
        {Format("%.0f", {0.5}), "1"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%.2f", {0.125}), "0.13"},
        {Format("%.2f", {2.675}), "2.67"}, // stored just below the half
        {Format("%.2f", {1e20}), "100000000000000000000.00"},
        {Format("%8.3f|", {3.14159}), "   3.142|"},
        {Format("%-8.1f|", {3.14159}), "3.1     |"},
        {Format("%.3f", {1.0f}), "1.000"},
    });
}

TEST(Format, TextPercentAndArgumentIndexes)
{
    // An index picks the argument for its directive, and plain directives after it go on from the
    // next index. In "%1:s %0:s %s" the last %s therefore takes index 1, which is b. Arguments
    // left over are ignored.
    ExpectAll({
        {Format("%s", {"host"}), "host"},
        {Format("[%6s]", {"host"}), "[  host]"},
        {Format("[%-6s]", {"host"}), "[host  ]"},
        {Format("[%.2s]", {"host"}), "[ho]"},
        {Format("[%s]", {""}), "[]"},
        {Format("100%% of %s", {"it"}), "100% of it"},
        {Format("%%d", {}), "%d"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%0:s-%0:s", {"x"}), "x-x"},
        {Format("%s", {"a", "unused"}), "a"},
        {Format("no directives", {}), "no directives"},
    });
}

TEST(Format, WrongOrMissingArgumentRaisesConvertError)
{
    // Each call fails either on its arguments (wrong type, too few, or an index past the end) or
    // on its picture (the unknown letter x, a directive cut short, or a width too large).
    const std::vector<std::function<std::string()>> calls = {
        [] { return Format("%d", {"text"}); },
        [] { return Format("%d", {1.5}); },
        [] { return Format("%f", {1}); },
        [] { return Format("%s", {5}); },
        [] { return Format("%d", {}); },
        [] { return Format("%s %s", {"one"}); },
        [] { return Format("%1:s", {"one"}); },
        [] { return Format("%x", {255}); },
        [] { return Format("%", {1}); },
        [] { return Format("%5", {1}); },
        [] { return Format("%.", {1}); },
        [] { return Format("%99999999999d", {1}); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_THROW(calls[i](), EConvertError);
    }
    // The error message quotes the picture as it was given.
    EXPECT_EQ(MessageOf<EConvertError>([] { Format("Value %d", {"x"}); }),
              "Format 'Value %d' invalid or incompatible with argument");
}

} // namespace
