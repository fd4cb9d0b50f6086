// The wizard's server list from hosts.dat, or hosts.bak when only that exists.

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestEnvironment.h"
#include "wizard/Hostlist.h"

// gtest prints THostEntry values with this in failure messages, showing only the name, the
// description and the code.
void PrintTo(const THostEntry& Entry, std::ostream* Out) { *Out << Entry.Name << "|" << Entry.Description << "|" << Entry.Code; }

namespace {

// The last two fields stay empty; the expected rows assume ReadWizardHosts leaves them empty for
// these files.
THostEntry Row(const char* Name, const char* Description, int Code) { return {Name, Description, Code, "", ""}; }

TEST(Hostlist, SectionsInProtocolOrderDescriptionsUpToTheFirstSemicolon)
{
    const std::string folder = MakeTestFolder("hosts") + "/";
    // Sections out of order and in other letter case; a host in two sections.
    std::ofstream(folder + "hosts.dat") << "[nist]\r\ntime.example=NIST server;US;Colorado\r\n"
                                           "[SNTP]\r\ntime.example=Pool; with; semicolons;DE;\r\n"
                                           "bare.example=no semicolon\r\n"
                                           "[DaytimeUDP]\r\nday.example=\r\n"
                                           "[Other]\r\nignored.example=x\r\n";
    // Rows come in protocol-code order (SNTP 0, DaytimeUDP 4, NIST 5), whatever the file order.
    // Section names match in any letter case. A host listed under two sections yields two rows. A
    // description is cut at its first semicolon, so "Pool; with; semicolons;DE;" becomes "Pool".
    // The unknown [Other] section is dropped.
    EXPECT_EQ(ReadWizardHosts(folder + "hosts.dat"),
              (std::vector<THostEntry>{Row("time.example", "Pool", 0), Row("bare.example", "no semicolon", 0),
                                       Row("day.example", "", 4), Row("time.example", "NIST server", 5)}));
}

TEST(Hostlist, BackupOnlyWhenThereIsNoHostsFile)
{
    const std::string folder = MakeTestFolder("backup") + "/";
    // With neither file present the list is empty.
    EXPECT_TRUE(ReadWizardHosts(folder + "hosts.dat").empty());
    std::ofstream(folder + "hosts.bak") << "[TimeTCP]\nold.example=Old;;\n";
    EXPECT_EQ(ReadWizardHosts(folder + "hosts.dat"), (std::vector<THostEntry>{Row("old.example", "Old", 1)}));
    // Once hosts.dat exists, it alone is read and the backup's rows disappear. Files with plain LF
    // line endings parse like CRLF ones.
    std::ofstream(folder + "hosts.dat") << "[TimeUDP]\nnew.example=New;;\n";
    EXPECT_EQ(ReadWizardHosts(folder + "hosts.dat"), (std::vector<THostEntry>{Row("new.example", "New", 2)}));
}

} // namespace
