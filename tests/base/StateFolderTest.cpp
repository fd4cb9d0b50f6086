/*
 * Tests TStateFolder, which opens or makes a state folder and refuses one that another user could
 * have put there or could change, giving the reason in Why() and on standard error once. The share
 * argument decides which group- or world-writable folders are still taken. The first test needs
 * root to give folders to other owners and checks each verdict; the second checks that missing
 * folders are made with exactly the modes given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/StateFolder.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& Path)
{
    struct stat st {};
    // The mode with its setuid, setgid and sticky bits, read without following a link; 0 when the
    // path cannot be read.
    return lstat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What another user could change is refused, with the folder to blame; what the folder's purpose
// shares (the settings' group, everyone in the windows' sticky folder) is taken.
TEST(StateFolder, TakesOnlyFoldersNoOneElseCouldHavePutThereOrChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders to other users and groups";
    const std::string folder = MakeTestFolder("state-folder");
    const auto make = [&](const std::string& Name, mode_t Mode, uid_t Owner, gid_t Group) {
        const std::string path = folder + "/" + Name;
        fs::create_directory(path);
        EXPECT_EQ(chown(path.c_str(), Owner, Group), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), Mode), 0) << path;
    };
    make("real", 0755, 0, 0);
    // The link points at an acceptable folder, yet a path through it is refused, naming the link.
    fs::create_symlink(folder + "/real", folder + "/link");
    make("nobodys", 0755, 65534, 65534);
    make("users", 0775, 0, 100);
    make("roots-group", 02770, 0, 0);
    make("open", 0777, 0, 0);
    make("sticky", 01777, 0, 0);
    make("sticky/nobodys", 0755, 65534, 65534);

    const struct {
        const char* Path;
        TFolderShare Share;
        const char* Why; // empty: taken
    } cases[] = {
        {"link/state", fsOwner, "link is a symbolic link"},
        {"nobodys", fsOwner, "nobodys belongs to another user (65534)"},
        {"users", fsOwner, "users may be written by its group"},
        {"users", fsGroup, "users may be written by its group (100)"},
        {"roots-group", fsGroup, ""},
        {"open", fsSticky, "open may be written by others"},
        {"open/run", fsOwner, "open may be written by others"},
        {"sticky", fsSticky, ""},
        {"sticky/nobodys", fsOwner, "sticky/nobodys belongs to another user (65534)"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // Opening the same path twice checks that the reason appears on standard error only once.
        const TStateFolder state(folder + "/" + c.Path, 0, c.Share);
        const TStateFolder again(folder + "/" + c.Path, 0, c.Share);
        const std::string said = testing::internal::GetCapturedStderr();
        // Why() is the folder's full path followed by the reason, for example the test folder,
        // then /users may be written by its group.
        const std::string why = *c.Why ? folder + "/" + c.Why : "";
        EXPECT_EQ(state.IsOpen(), why.empty()) << c.Path;
        EXPECT_EQ(state.Why(), why) << c.Path;
        EXPECT_EQ(said, why.empty() ? "" : "The state folder " + folder + "/" + c.Path + " is not used: " + why + "\n")
            << c.Path << ": said once";
    }
    // Nothing was made through the link in the folder it points at.
    EXPECT_TRUE(fs::is_empty(folder + "/real"));
}

// Missing folders are made with their rights as given, whatever the umask; a missing one that is
// only to be opened is no refusal.
TEST(StateFolder, MakesWhatIsMissingWithItsRightsAndSaysNothingOfWhatIsOnlyMissing)
{
    const std::string folder = MakeTestFolder("state-folder-made");
    // A mask of 077 would strip the group and other bits, so exact modes afterwards show that it
    // was not applied.
    const mode_t mask = umask(077);
    {
        testing::internal::CaptureStderr();
        // Given only a path, a missing folder is reported as missing, not made and not refused.
        const TStateFolder missing(folder + "/lib/settings");
        EXPECT_TRUE(!missing.IsOpen() && missing.Missing());
        const TStateFolder settings(folder + "/lib/settings", 02770, fsGroup);
        EXPECT_TRUE(settings.IsOpen() && settings.Made()) << settings.Why();
        const TStateFolder windows(folder + "/run/windows", 01777, fsSticky);
        EXPECT_TRUE(windows.IsOpen() && windows.Made()) << windows.Why();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    umask(mask);
    // Folders made on the way get 0755.
    EXPECT_EQ(ModeOf(folder + "/lib"), 0755u);
    EXPECT_EQ(ModeOf(folder + "/lib/settings"), 02770u);
    EXPECT_EQ(ModeOf(folder + "/run"), 0755u);
    EXPECT_EQ(ModeOf(folder + "/run/windows"), 01777u);
}

} // namespace
