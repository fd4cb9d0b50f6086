/*
 * Tests path lookup: the per-user state folder under the home's configuration folder, the data
 * folder derived from where a program lies, and a file search that ignores case. ScopedEnv clears,
 * for one scope, the variables that would change these.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "base/Paths.h"
#include "support/TestEnvironment.h"

namespace {

TEST(Paths, TheUserStoreFollowsTheUsersHome)
{
    ScopedEnv root("TIKKORA_ROOT", nullptr);
    // With both overrides unset, HOME alone decides the folder.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserStateDir(), "/home/someone/.config/tikkora");
    }
    ScopedEnv home("HOME", nullptr);
    // Without HOME the home comes from the user database for the real user id.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(UserStateDir(), std::string(user->pw_dir) + "/.config/tikkora")
        << "without HOME the user database's home, never a shared folder";
}

TEST(Paths, DataBesideTheProgramUnlessInstalled)
{
    struct {
        const char* Program;
        const char* Data;
    } const cases[] = {
        {"/usr/local/lib/tikkora/", "/usr/local/share/tikkora/"},
        {"/usr/lib/tikkora/", "/usr/share/tikkora/"},
        {"/tmp/prefix with blank/lib/tikkora/", "/tmp/prefix with blank/share/tikkora/"},
        {"/lib/tikkora/", "/share/tikkora/"},
        {"/home/user/tikkora/build/default/wizard/", "/home/user/tikkora/build/default/wizard/"},
        {"/opt/lib/tikkora-old/", "/opt/lib/tikkora-old/"},
        {"/opt/mylib/tikkora/", "/opt/mylib/tikkora/"},
    };
    // Only a program folder whose last two parts are one named exactly lib and the program's
    // folder maps to share beside it, also at the root or under a prefix with blanks; any other
    // folder is its own data folder.
    for (const auto& c : cases)
        EXPECT_EQ(DataFolderOf(c.Program), c.Data) << c.Program;
}

// As Windows finds a file whose name differs only in case: the exact name first, then the first
// such name in name order; a folder is no file, and without a match the name stays as asked.
TEST(Paths, FilesAreFoundWithoutRegardToCase)
{
    const std::string folder = MakeTestFolder("case") + "/";
    for (const char* name : {"0000040C.ini", "0000040c.INI", "00000407.ini", "00000409.INI"})
        std::ofstream(folder + name) << name;
    // A folder under a matching name must be passed over, so asking for it keeps the name as
    // asked.
    std::filesystem::create_directory(folder + "0000041D.ini");
    struct {
        const char* Asked;
        const char* Found;
    } const cases[] = {
        {"00000407.ini", "00000407.ini"}, {"00000407.INI", "00000407.ini"}, {"00000409.ini", "00000409.INI"},
        {"0000040c.INI", "0000040c.INI"}, {"0000040c.ini", "0000040C.ini"}, {"0000041d.ini", "0000041d.ini"},
        {"00000411.ini", "00000411.ini"}, {"", ""},
    };
    // For 0000040c.ini there is no exact match and two candidates; in byte order 0000040C.ini
    // sorts before 0000040c.INI, so it is found.
    for (const auto& c : cases)
        EXPECT_EQ(FindFileIgnoringCase(folder, c.Asked), folder + c.Found) << c.Asked;
    // A folder that does not exist also gives the name as asked.
    EXPECT_EQ(FindFileIgnoringCase(folder + "missing/", "a.ini"), folder + "missing/a.ini");
}

} // namespace
