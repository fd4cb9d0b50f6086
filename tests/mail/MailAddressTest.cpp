/*
 * Checks how a mail address text splits into its parts and is rebuilt, how the setters keep or
 * replace those parts, how one header value becomes a list of recipients, and that encoded display
 * names read back correctly in Python's email parser. Parts joins every getter into one string, so
 * each table case checks all eight views at once. Each case builds its own address with a null
 * owner and fills it only through the setters, so no earlier case can leave parts behind.
 */
#include <gtest/gtest.h>

#include "mail/MailAddress.h"
#include "mail/ReferenceScript.h"

namespace {

std::string Parts(const TARfc822Address& A)
{
    // The order is fixed by the expected strings below: full name, comment, route, alias, domain,
    // short, full and route address. An empty part leaves two pipes side by side, as the empty
    // route in the first case shows.
    return A.FullName() + "|" + A.Comment() + "|" + A.Route() + "|" + A.Alias() + "|" + A.Domain() + "|" +
           A.ShortAddress() + "|" + A.FullAddress() + "|" + A.RouteAddress();
}

TEST(MailAddress, Parsing)
{
    // The cases cover several forms. A name holding a comma is quoted again in FullAddress. A
    // source route stays before the alias in both rebuilt forms. A quoted local part keeps its
    // quotes. Comments on both sides are joined with a blank: "(c1) x@y (c2)" gives "c1 c2".
    const struct {
        const char* text;
        const char* parts;
    } cases[] = {
        {"\"Jane Doe\" <jane@example.org> (work)",
         "Jane Doe|work||jane|example.org|jane@example.org|Jane Doe (work) <jane@example.org>|jane@example.org"},
        {"\"Doe, Jane\" <jane@example.org>",
         "Doe, Jane|||jane|example.org|jane@example.org|\"Doe, Jane\" <jane@example.org>|jane@example.org"},
        {"<@relay.example:john@example.org>",
         "||@relay.example|john|example.org|john@example.org|@relay.example:john@example.org|@relay.example:john@example.org"},
        {"John <@relay:john@example.org>",
         "John||@relay|john|example.org|john@example.org|John <@relay:john@example.org>|@relay:john@example.org"},
        {"\"a b\"@example.org", "|||a b|example.org|\"a b\"@example.org|\"a b\"@example.org|\"a b\"@example.org"},
        {"(c1) x@y (c2)", "|c1 c2||x|y|x@y|(c1 c2) x@y|x@y"},
    };
    for (const auto& c : cases) {
        TARfc822Address address(nullptr);
        address.SetFullAddress(c.text);
        EXPECT_EQ(Parts(address), c.parts) << c.text;
    }
}

TEST(MailAddress, PartsKeptOrReplaced)
{
    TARfc822Address address(nullptr);
    // The name, the comment and the angle form are read here. The short address is then replaced
    // on its own, and the rest is kept.
    address.SetFullAddress("Jane <jane@example.org> (work)");
    address.SetShortAddress("other@example.org");
    EXPECT_EQ(address.FullAddress(), "Jane (work) <other@example.org>");
    // Text without an alias@domain pair leaves every earlier part as it was: text with no at sign,
    // an at sign with no alias, and an empty string.
    for (const char* noAddress : {"no address", "@example.org", ""}) {
        address.SetFullAddress(noAddress);
        EXPECT_EQ(address.FullAddress(), "Jane (work) <other@example.org>") << noAddress;
    }
    // A bare address replaces everything, the name included, so the rebuilt form has no angle
    // brackets.
    address.SetFullAddress("plain@example.org");
    EXPECT_EQ(address.FullAddress(), "plain@example.org");
    EXPECT_EQ(address.FullName(), "");

    TARfc822Address named(nullptr);
    named.SetFullName("Nobody");
    // With only a name set, FullAddress still writes the brackets, empty.
    EXPECT_EQ(named.FullAddress(), "Nobody <>");
    named.SetFullName("Ren\xE9, Dupont");
    named.SetAlias("rene");
    named.SetDomain("example.fr");
    // A name outside ASCII becomes an RFC 2047 Q word inside quotes; its comma is written as =2C
    // and its blank as an underscore.
    EXPECT_EQ(named.EncodedAddress(), "\"=?ISO-8859-1?Q?Ren=E9=2C_Dupont?=\" <rene@example.fr>");
}

TEST(MailAddress, Recipients)
{
    TARfc822Recipients recipients(nullptr);
    // The value is split at commas outside quotes, and CR LF with a tab is folding white space, so
    // three recipients come out, all of the type passed in.
    recipients.AddAddresses("\"Doe, Jane\" <jane@example.org>, john@example.org,\r\n\t x@y.z", atCc);
    ASSERT_EQ(recipients.Count(), 3);
    EXPECT_EQ(recipients.Items(0)->Address().FullName(), "Doe, Jane");
    EXPECT_EQ(recipients.Items(1)->Address().ShortAddress(), "john@example.org");
    EXPECT_EQ(recipients.Items(2)->Address().ShortAddress(), "x@y.z");
    EXPECT_EQ(recipients.Items(2)->Type, atCc);
    // With no name, the display name falls back to the short address.
    EXPECT_EQ(recipients.Items(2)->GetDisplayName(), "x@y.z");
    EXPECT_EQ(recipients.FindItemID(1), recipients.Items(1));
    // An empty value adds no recipient.
    recipients.AddAddresses("", atTo);
    EXPECT_EQ(recipients.Count(), 3);
    // Mended: names written as RFC 2047 words are decoded after the list is split, and a fold
    // inside a name keeps its blank.
    TARfc822Recipients encoded(nullptr);
    encoded.AddAddresses("=?UTF-8?Q?Doe=2C_J=C3=A9?= <j@d.e>, Jane\r\n Roe <k@l.m> (=?ISO-8859-1?Q?caf=E9?=)", atTo);
    ASSERT_EQ(encoded.Count(), 2);
    EXPECT_EQ(encoded.Items(0)->Address().FullName(), "Doe, J\xC3\xA9");
    EXPECT_EQ(encoded.Items(1)->Address().FullName(), "Jane Roe");
    EXPECT_EQ(encoded.Items(1)->Address().Comment(), "caf\xC3\xA9");
    TARfc822Recipients empty(nullptr);
    // An item with nothing set reports the class name as its display name.
    EXPECT_EQ(empty.Add()->GetDisplayName(), "TARfc822RecipAddress");
}

// Encoded addresses with non-ASCII display names read back in Python's email parser.
TEST(MailAddress, EncodedAddressesReadInPython)
{
    // The names are Latin-1 bytes. The last one holds a parenthesis that must stay part of the
    // name rather than become a comment.
    const char* names[] = {"Ren\xE9 Dupont", "J\xFCrgen M\xFCller", "Plain Name", "Doe, Jane", "\xC5sa \xD8" "berg (x)"};
    std::vector<std::pair<std::string, std::string>> requests;
    for (const char* name : names) {
        TARfc822Address address(nullptr);
        address.SetFullName(name);
        address.SetAlias("user");
        address.SetDomain("example.org");
        requests.push_back({"addr", address.EncodedAddress()});
    }
    const std::vector<std::string> theirs = RunReference("reference_headers.py", requests);
    for (size_t i = 0; i < requests.size(); ++i) {
        // Each reply line holds the name, alias and domain as Python read them.
        const std::vector<std::string> f = Fields(theirs[i]);
        ASSERT_EQ(f.size(), 3u);
        std::string utf8; // Python gives the name as UTF-8; ours is Latin-1 bytes
        // Each byte of 0x80 or more becomes two UTF-8 bytes, 0xC0|c>>6 and 0x80|(c&0x3F); for
        // example, 0xE9 gives 0xC3 0xA9.
        for (const unsigned char c : std::string(names[i]))
            utf8 += c < 0x80 ? std::string(1, c) : std::string{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        EXPECT_EQ(f[0], utf8) << requests[i].second;
        EXPECT_EQ(f[1], "user");
        EXPECT_EQ(f[2], "example.org");
    }
}

} // namespace
