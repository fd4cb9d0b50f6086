#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "base/Paths.h"
#include "support/TestEnvironment.h"

namespace {

TEST(Paths, TheUserStoreFollowsTheUsersHome)
{
    ScopedEnv root("TIKKORA_ROOT", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(UserStateDir(), "/home/someone/.config/tikkora");
    }
    ScopedEnv home("HOME", nullptr);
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
        {"/work/tikkora/build/default/wizard/", "/work/tikkora/build/default/wizard/"},
        {"/opt/lib/tikkora-old/", "/opt/lib/tikkora-old/"},
        {"/opt/mylib/tikkora/", "/opt/mylib/tikkora/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolderOf(c.Program), c.Data) << c.Program;
}

} // namespace
