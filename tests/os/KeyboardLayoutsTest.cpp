/*
 * Checks that the keyboard layout names under HKEY_LOCAL_MACHINE are served read-only. Known
 * layouts open and read, with value names matched regardless of case, and an unknown layout is
 * missing. Opening for writing, creating below or deleting fails, and the layouts are listed
 * beside keys the machine store writes itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "os/Registry.h"
#include "support/TestEnvironment.h"

namespace {

const std::string Layouts = "\\System\\CurrentControlSet\\Control\\Keyboard Layouts";

TEST(KeyboardLayouts, NamesAreServedReadOnly)
{
    UseFreshStateFolder();
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(Layouts + "\\00000409"));
    EXPECT_EQ(reg.ReadString("Layout Text"), "US");
    ASSERT_TRUE(reg.OpenKeyReadOnly(Layouts + "\\00000407"));
    EXPECT_EQ(reg.ReadString("layout text"), "German");
    EXPECT_FALSE(reg.OpenKeyReadOnly(Layouts + "\\00000C00"));

    // Nobody changes them, root included.
    EXPECT_FALSE(reg.OpenKey(Layouts + "\\00000409", false));
    EXPECT_FALSE(reg.OpenKey(Layouts + "\\00000C00", true));
    EXPECT_FALSE(reg.DeleteKey(Layouts + "\\00000409"));
    EXPECT_TRUE(reg.KeyExists(Layouts + "\\00000409"));

    // They sit beside the machine's own keys.
    ASSERT_TRUE(reg.OpenKey("\\System\\CurrentControlSet\\Control\\Other", true));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\System\\CurrentControlSet\\Control"));
    const std::vector<std::string> names = reg.GetKeyNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Keyboard Layouts", "Other"}));
}

} // namespace
