#include "SecondFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Command.h"
#include "TestEnvironment.h"

namespace {

constexpr const char* FolderVariable = "TIKKORA_TEST_SECOND_FILE_SYSTEM";

} // namespace

bool InSecondFileSystem(std::string& Folder)
{
    if (const char* inside = std::getenv(FolderVariable)) {
        Folder = inside;
        return true;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string mountPoint = MakeTestFolder("second-file-system");
    // The shell mounts only on a folder named by an absolute path (an empty one would be the
    // working folder), and only inside the namespace it has just made.
    if (mountPoint.empty() || mountPoint.front() != '/') {
        ADD_FAILURE() << "no absolute folder to mount on: \"" << mountPoint << "\"";
        return false;
    }
    const TCommandResult child = RunCommand(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "case \"$1\" in /?*) ;; *) exit 97 ;; esac\n"
         "mount -t tmpfs -o size=64m,mode=0755 tikkora-test \"$1\" || exit 98\n"
         "export " + std::string(FolderVariable) + "=\"$1\"\n"
         "exec \"$0\" --gtest_filter=\"$2\"",
         std::filesystem::read_symlink("/proc/self/exe").string(), mountPoint, name});
    EXPECT_EQ(child.ExitCode, 0) << child.Out << child.Err;
    EXPECT_NE(child.Out.find("[  PASSED  ] 1 test."), std::string::npos) << child.Out << child.Err;
    return false;
}
