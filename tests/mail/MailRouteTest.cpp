#include <gtest/gtest.h>

#include "mail/MailRoute.h"

namespace {

std::string Fields(const TARfc822Route& R)
{
    return R.FromHost + "|" + R.FromIp + "|" + R.ByHost() + "|" + R.ByProduct + "|" + R.ToAddress;
}

TEST(MailRoute, ReceivedFieldsGiveTheirFiveTexts)
{
    const struct {
        const char* value;
        const char* fields;
    } cases[] = {
        {"from mail.example.org ([192.0.2.7]) by mx.example.net with ESMTP id 42 for <user@example.net>; "
         "Mon, 05 Feb 2001 13:05:09 +0100",
         "mail.example.org|192.0.2.7|mx.example.net|ESMTP id 42|user@example.net"},
        {"from 192.168.2.7 (mail.example.org) by mx.example.net; Mon, 05 Feb 2001 13:05:09 +0100",
         "mail.example.org|192.168.2.7|mx.example.net||"},
        {"from 10.0.0.1 (mail.example.org) by mx; Mon, 05 Feb 2001 13:05:09 +0100",
         "10.0.0.1|mail.example.org|mx||"}, // a 0 among the numbers: not an address
        {"by mx.example.net (Postfix)\r\n\twith SMTP; Tue, 6 Feb 2001 01:02:03 -0000",
         "||mx.example.net|SMTP|"},
        {"from [192.0.2.1] by localhost", "192.0.2.1||localhost||"},
        {"", "||||"},
    };
    for (const auto& c : cases) {
        TARfc822Route route;
        route.SetRoute(c.value);
        EXPECT_EQ(Fields(route), c.fields) << c.value;
    }
    TARfc822Route route;
    route.SetRoute(cases[0].value);
    // The date after the semicolon is parsed with its zone, and the local hour 13 is kept.
    EXPECT_EQ(route.Date.Rfc822Date(), "Mon, 05 Feb 2001 13:05:09 +0100");
    EXPECT_EQ(route.Date.Hour(), 13);
    // The display name is the receiving host.
    EXPECT_EQ(route.GetDisplayName(), "mx.example.net");
}

TEST(MailRoute, GetRoute)
{
    TARfc822Route route;
    route.SetRoute("by mx.example.net; Mon, 05 Feb 2001 13:05:09 +0100");
    EXPECT_EQ(route.GetRoute(false), "by mx.example.net; Mon, 05 Feb 2001 13:05:09 +0100");
    route.SetRoute("from a.example (b.example) by mx with ESMTP for <u@x>; Mon, 05 Feb 2001 13:05:09 +0100");
    // When folded, "by" and "for" each start a new line indented by ten blanks.
    EXPECT_EQ(route.GetRoute(true), "from a.example (b.example)\r\n          by mx with ESMTP\r\n          for <u@x>; "
                                    "Mon, 05 Feb 2001 13:05:09 +0100");
    TARfc822RouteList list(nullptr);
    list.Add()->SetByHost("first");
    EXPECT_EQ(list.Items(0)->GetDisplayName(), "first");
    // An item made by the list's Add still has an Index of -1.
    EXPECT_EQ(list.Items(0)->Index, -1);
}

} // namespace
