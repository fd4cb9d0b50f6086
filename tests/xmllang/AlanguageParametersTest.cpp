/*
 * Checks the parameter lookups on a string list of name=value lines. GetParameterValue returns
 * everything after the first "=" of the first line whose name matches without case, or "" when the
 * name is missing or the line has no "=". GetParameterList turns such a value's ";"-separated
 * parts into a list joined by the given separator; the cases show how doubled, leading and
 * trailing ";" come out. FormatAddress fills the AddressFormat layout with an address's fields.
 */
#include <gtest/gtest.h>

#include "rtl/StringList.h"
#include "xmllang/AlanguageParameters.h"

namespace {

TEST(Parameters, ValuesAndLists)
{
    TStringList parameters;
    for (const char* line : {"Format=a;b", "Format=second", "Empty=", "Double=a;;b", "Lead=;a", "Trail=a;",
                             "Plain=abc", "Equals=x=y", "Bare"})
        parameters.Add(line);
    // "Format=second" is never returned, because the first matching line wins.
    EXPECT_EQ(GetParameterValue(parameters, "FORMAT"), "a;b"); // the first, without regard to case
    EXPECT_EQ(GetParameterValue(parameters, "Equals"), "x=y");
    EXPECT_EQ(GetParameterValue(parameters, "Missing"), "");
    EXPECT_EQ(GetParameterValue(parameters, "Bare"), "");
    const struct {
        const char* name;
        const char* separator;
        const char* list;
    } cases[] = {
        {"Format", "|", "a|b"},   {"Format", ";", "a;b"}, {"Double", "|", "a|;b"}, {"Lead", "|", ";a"},
        {"Trail", "|", "a|"},     {"Empty", "|", ""},     {"Plain", "|", "abc"},   {"Missing", "|", ""},
        {"Format", "\r\n", "a\r\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetParameterList(parameters, c.name, c.separator), c.list) << c.name << " " << c.separator;
}

TEST(Parameters, FormatAddress)
{
    const TAAddress address{"", "Ann", "Main St", "1234", "Town", "Utopia", "North"};
    const struct {
        const char* layout;
        const char* expected;
    } cases[] = {
        {"Name;Street;Zip City", "Ann\r\nMain St\r\n1234 Town"},
        {"COMPANY;name;Country", "\r\nAnn\r\nUtopia"}, // without regard to case; an empty part leaves nothing
        {"Statement", "Northment"},                    // a word is replaced where it begins
        {"City (State), Zip", "Town (North), 1234"},
        {"", ""},
    };
    for (const auto& c : cases) {
        TStringList parameters;
        // An empty layout adds no AddressFormat line at all, and the result is empty.
        if (*c.layout)
            parameters.Add(std::string("AddressFormat=") + c.layout);
        EXPECT_EQ(FormatAddress(parameters, address), c.expected) << c.layout;
    }
}

} // namespace
