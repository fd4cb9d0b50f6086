// The wizard's server list from hosts.dat, or hosts.bak when only that exists.

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestEnvironment.h"
#include "wizard/Hostlist.h"

void PrintTo(const THostRow& Row, std::ostream* Out) { *Out << Row.Name << "|" << Row.Description << "|" << Row.Code; }

namespace {

TEST(Hostlist, SectionsInProtocolOrderDescriptionsUpToTheFirstSemicolon)
{
    const std::string folder = MakeTestFolder("hosts") + "/";
    // Sections out of order and in other letter case; a host in two sections.
    std::ofstream(folder + "hosts.dat") << "[nist]\r\ntime.example=NIST server;US;Colorado\r\n"
                                           "[SNTP]\r\ntime.example=Pool; with; semicolons;DE;\r\n"
                                           "bare.example=no semicolon\r\n"
                                           "[DaytimeUDP]\r\nday.example=\r\n"
                                           "[Other]\r\nignored.example=x\r\n";
    EXPECT_EQ(ReadHostFile(folder), (std::vector<THostRow>{{"time.example", "Pool", 0},
                                                           {"bare.example", "no semicolon", 0},
                                                           {"day.example", "", 4},
                                                           {"time.example", "NIST server", 5}}));
}

TEST(Hostlist, BackupOnlyWhenThereIsNoHostsFile)
{
    const std::string folder = MakeTestFolder("backup") + "/";
    EXPECT_TRUE(ReadHostFile(folder).empty());
    std::ofstream(folder + "hosts.bak") << "[TimeTCP]\nold.example=Old;;\n";
    EXPECT_EQ(ReadHostFile(folder), (std::vector<THostRow>{{"old.example", "Old", 1}}));
    std::ofstream(folder + "hosts.dat") << "[TimeUDP]\nnew.example=New;;\n";
    EXPECT_EQ(ReadHostFile(folder), (std::vector<THostRow>{{"new.example", "New", 2}}));
    EXPECT_STREQ(ProtocolName(2), "Time UDP");
    EXPECT_STREQ(HostSection(3), "DaytimeTCP");
}

} // namespace
