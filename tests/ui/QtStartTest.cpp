// The programs on Qt without a display: each says so in one line of its own and ends with exit
// status 1, where Qt would abort it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

TEST(QtStart, WithoutADisplayTheProgramsSaySoAndEnd)
{
    UseFreshStateFolder();
    struct Case {
        std::vector<std::string> Environment; // besides a desktop's variables, all removed
        const char* Said;
    };
    const Case cases[] = {
        {{}, "no display found: DISPLAY is not set"},
        // No X server has a display of that number (its TCP port would be beyond 65535).
        {{"DISPLAY=:99999", "QT_QPA_PLATFORM=xcb"}, "no display found: the X display \":99999\" could not be opened"},
    };
    for (const char* program : {"panel/TikkoraCfg", "wizard/TikkoraWiz"}) {
        for (const Case& c : cases) {
            std::vector<std::string> command = {"timeout", "60", "env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM",
                                                "-u", "WAYLAND_DISPLAY", "-u", "XDG_SESSION_TYPE",
                                                "XDG_RUNTIME_DIR=" + MakeTestFolder("runtime")};
            command.insert(command.end(), c.Environment.begin(), c.Environment.end());
            command.push_back(BuildDir() + "/" + program);
            const TCommandResult result = RunCommand(command);
            const std::string name = program + std::string(program).rfind('/') + 1;
            EXPECT_EQ(result.ExitCode, 1) << program << " " << c.Said;
            EXPECT_EQ(result.Err, name + ": " + c.Said + "\n") << program;
            EXPECT_EQ(result.Out, "") << program;
        }
    }
}

} // namespace
