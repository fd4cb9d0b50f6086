#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <libsmbclient.h>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/Paths.h"
#include "mail/Anetresourcelist.h"
#include "rtl/Application.h"
#include "support/Command.h"
#include "support/Peers.h"
#include "support/PrivateNetwork.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

// libsmbclient's readdir as the SMB lister asks for it, here in the test program's own definition
// (which the program's code reaches before the library's): while entriesBeforeFailure is not
// negative, a listing fails after that many entries, as one cut off by the network does (no entry,
// errno set).
namespace {

std::atomic<int> entriesBeforeFailure{-1};
smbc_readdir_fn libraryReaddir = nullptr;

smbc_dirent* CutOffReaddir(SMBCCTX* Context, SMBCFILE* Folder)
{
    if (entriesBeforeFailure == 0) {
        errno = EIO;
        return nullptr;
    }
    --entriesBeforeFailure;
    return libraryReaddir(Context, Folder);
}

} // namespace

extern "C" smbc_readdir_fn smbc_getFunctionReaddir(SMBCCTX* Context)
{
    static const auto library = reinterpret_cast<smbc_readdir_fn (*)(SMBCCTX*)>(dlsym(RTLD_NEXT, "smbc_getFunctionReaddir"));
    libraryReaddir = library(Context);
    return entriesBeforeFailure >= 0 ? CutOffReaddir : libraryReaddir;
}

namespace {

TNetResource Resource(const std::string& Name, TNetDisplayType Type, bool Container, const std::string& Comment = "")
{
    return {"", Name, Comment, "Microsoft Windows Network", Type, Container};
}

std::vector<std::string> Names(const TStringList& List)
{
    std::vector<std::string> names;
    for (int i = 0; i < List.Count(); ++i)
        names.push_back(List.Strings(i));
    return names;
}

// A network of the test's making: each container's list by its name ("" the whole network).
class NetResourceList : public testing::Test {
protected:
    void SetUp() override
    {
        tree[""] = {Resource("WG", ndtDomain, true), Resource("\\\\LOOP", ndtServer, true)};
        tree["WG"] = {Resource("\\\\S1", ndtServer, true, "first"), Resource("\\\\S2", ndtServer, true)};
        tree["\\\\S1"] = {Resource("\\\\S1\\a", ndtShare, false, "share a"), Resource("\\\\S1\\b", ndtShare, false)};
        // \\S2 cannot be listed; \\LOOP lists itself.
        tree["\\\\LOOP"] = {Resource("\\\\LOOP", ndtServer, true)};
        SetNetResourceLister([this](const TNetResource* Container, std::vector<TNetResource>& Items) {
            const std::string name = Container ? Container->RemoteName : "";
            ++listed[name];
            const auto it = tree.find(name);
            if (it == tree.end())
                return false;
            Items = it->second;
            return true;
        });
        list.OnChange = [this](TObject*) { ++changes; };
    }
    void TearDown() override { SetNetResourceLister(nullptr); }

    // Asks for a walk and waits for its end (Active, or the failure's end of the timer).
    void WalkAndWait()
    {
        const int before = listed[""];
        list.Update();
        ASSERT_TRUE(PumpUntil([&] { return listed[""] > before; }));
    }

    TApplication app{nullptr};
    std::map<std::string, std::vector<TNetResource>> tree;
    std::map<std::string, int> listed;
    TANetResourceList list{nullptr};
    int changes = 0;
};

TEST_F(NetResourceList, TheWalkCollectsTheTypeAskedForFromTheWholeTree)
{
    struct Case {
        TANetResourceType type;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {nrtServer, {"\\\\S1", "\\\\S2", "\\\\LOOP"}},
        {nrtShare, {"\\\\S1\\a", "\\\\S1\\b"}},
        {nrtDomain, {"WG"}},
        {nrtAll, {"WG", "\\\\S1", "\\\\S1\\a", "\\\\S1\\b", "\\\\S2", "\\\\LOOP"}},
    };
    for (const Case& c : cases) {
        TANetResourceList walker(nullptr);
        walker.SetType(c.type);
        const int before = listed[""];
        walker.SetActive(true);
        EXPECT_FALSE(walker.Active()) << "true only once the walk succeeded";
        ASSERT_TRUE(PumpUntil([&] { return walker.Active(); })) << c.type;
        EXPECT_EQ(listed[""], before + 1);
        EXPECT_EQ(Names(*walker.Resources()), c.names) << c.type;
    }
    EXPECT_LE(listed["\\\\LOOP"], 4 * TANetResourceList::MaxWalkDepth) << "a container that lists itself is walked a bounded depth";
}

TEST_F(NetResourceList, WalksOnlyAddAndRecordsTellWhatWasFound)
{
    WalkAndWait();
    ASSERT_TRUE(list.Active());
    EXPECT_EQ(changes, 1);
    const std::vector<std::string> first = Names(*list.Resources());

    tree["WG"].pop_back(); // \\S2 vanishes, \\S3 comes
    tree["WG"].push_back(Resource("\\\\S3", ndtServer, false, "third"));
    list.Update();
    EXPECT_FALSE(list.Active());
    ASSERT_TRUE(PumpUntil([&] { return list.Active(); }));
    EXPECT_EQ(changes, 2);
    std::vector<std::string> expected = first;
    expected.push_back("\\\\S3");
    EXPECT_EQ(Names(*list.Resources()), expected) << "no duplicates, nothing removed";

    const int s1 = list.Resources()->IndexOf("\\\\S1");
    const TANetResourceRecord* record = list.GetRecordDetails(s1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->RemoteName, "\\\\S1");
    EXPECT_EQ(record->Comment, "first");
    EXPECT_EQ(record->Provider, "Microsoft Windows Network");
    EXPECT_EQ(record->ResourceType, nrtServer);
    EXPECT_EQ(list.GetRecordDetails(-1), nullptr);
    EXPECT_EQ(list.GetRecordDetails(list.Resources()->Count()), nullptr);

    // A failure at the top leaves everything as it was, without an event.
    tree.erase("");
    WalkAndWait();
    EXPECT_FALSE(list.Active());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Names(*list.Resources()), expected);
}

// Samba's smbd on 127.0.0.1 in a network of the test's own, with two shares: the walk from the
// server gives what smbclient -L lists, and nothing while the listing is cut off.
class SmbNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        if (access("/usr/sbin/smbd", X_OK) != 0 || std::system("command -v smbclient >/dev/null") != 0)
            GTEST_SKIP() << "smbd or smbclient is missing";
    }
};

bool AcceptsSmb()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(445);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

TEST_F(SmbNetwork, AWalkGivesTheSharesSmbclientListsOnlyFromAWholeListing)
{
    const std::string folder = MakeTestFolder("smb");
    for (const char* sub : {"/one", "/two", "/state"})
        ASSERT_TRUE(ForceDirectories(folder + sub));
    const std::string config = folder + "/smb.conf";
    std::ofstream(config) << "[global]\n"
                             "workgroup = TIKKORA\n"
                             "server role = standalone server\n"
                             "interfaces = lo\n"
                             "bind interfaces only = yes\n"
                             "disable netbios = yes\n"
                             "smb ports = 445\n"
                             "map to guest = Bad User\n"
                             "load printers = no\n"
                             "rpc start on demand helpers = no\n" // the test runs samba-dcerpcd, and ends it
                          << "private dir = " << folder << "/state\n"
                          << "lock directory = " << folder << "/state\n"
                          << "state directory = " << folder << "/state\n"
                          << "cache directory = " << folder << "/state\n"
                          << "pid directory = " << folder << "/state\n"
                          << "ncalrpc dir = " << folder << "/state\n"
                          << "log file = " << folder << "/smbd.log\n"
                          << "[one]\npath = " << folder << "/one\ncomment = The first share\nguest ok = yes\n"
                          << "[two]\npath = " << folder << "/two\ncomment = Second; with a semicolon\nguest ok = yes\n";
    TPeerProcess rpc({"/usr/libexec/samba/samba-dcerpcd", "--foreground", "--libexec-rpcds", "--configfile=" + config},
                     {}, folder + "/samba-dcerpcd.out");
    TPeerProcess smbd({"/usr/sbin/smbd", "--foreground", "--configfile=" + config}, {},
                      folder + "/smbd.out");
    // Both start slowly on a loaded machine (samba-dcerpcd starts a helper per service); the
    // waits end as soon as they serve.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!AcceptsSmb() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // waits for the peer to listen
    ASSERT_TRUE(AcceptsSmb()) << ReadFile(folder + "/smbd.out") << ReadFile(folder + "/smbd.log");

    TCommandResult listing{};
    for (;;) { // until samba-dcerpcd serves the share list too
        listing = RunCommand({"smbclient", "--configfile=" + config, "-L", "127.0.0.1", "-N", "-g"});
        if (listing.Out.find("Disk|one|") != std::string::npos || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(listing.ExitCode, 0) << listing.Out << listing.Err;
    std::map<std::string, std::string> shares; // "|"-separated: type, name, comment
    std::istringstream lines(listing.Out);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find('|'), second = line.find('|', first + 1);
        if (first != std::string::npos && second != std::string::npos && (line.rfind("Disk|", 0) == 0 || line.rfind("IPC|", 0) == 0))
            shares["\\\\127.0.0.1\\" + line.substr(first + 1, second - first - 1)] = line.substr(second + 1);
    }
    ASSERT_EQ(shares.count("\\\\127.0.0.1\\one"), 1u)
        << listing.Out << listing.Err << ReadFile(folder + "/samba-dcerpcd.out") << ReadFile(folder + "/smbd.log");

    // The network here is the server: its listing is the walk's top.
    const TNetResource server = Resource("\\\\127.0.0.1", ndtServer, true);
    std::atomic<int> walks{0};
    SetNetResourceLister([&](const TNetResource* Container, std::vector<TNetResource>& Items) {
        const bool listed = ListSmbNetResources(Container ? Container : &server, Items);
        walks += Container ? 0 : 1;
        return listed;
    });
    TApplication app(nullptr);
    TANetResourceList list(nullptr);
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.SetType(nrtShare);

    // Mended: a listing cut off after its first entry is no listing: nothing changes, no event.
    entriesBeforeFailure = 1;
    list.SetActive(true);
    const bool cutOff = PumpUntil([&] { return walks == 1; }, 20000);
    entriesBeforeFailure = -1;
    EXPECT_TRUE(cutOff);
    EXPECT_FALSE(list.Active());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.Resources()->Count(), 0);

    list.SetActive(true);
    const bool walked = PumpUntil([&] { return list.Active(); }, 20000);
    SetNetResourceLister(nullptr);
    ASSERT_TRUE(walked);
    EXPECT_EQ(changes, 1);
    std::map<std::string, std::string> found;
    for (int i = 0; i < list.Resources()->Count(); ++i)
        found[list.Resources()->Strings(i)] = list.GetRecordDetails(i)->Comment;
    EXPECT_EQ(found, shares);
}

} // namespace
