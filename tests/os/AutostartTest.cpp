// Autostart entries: the Exec line's quoting checked against the shell (whose double quotes escape
// the same characters) and against desktop-file-validate, and the entries' life in their folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "os/Autostart.h"
#include "rtl/Exceptions.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

// The arguments an Exec value stands for, as a desktop environment reads it: the string value's
// escapes undone, "%%" made "%", then the quoting as sh reads double quotes.
std::string ArgumentsOf(const std::string& Exec)
{
    // Mimics how a desktop environment reads the value: each backslash is dropped and the
    // character after it kept, and "%%" is folded to "%". For example, a backslash, a backslash
    // and then $HOME yields one backslash before $HOME, which sh inside double quotes reads as a
    // literal $HOME. The line goes unquoted after printf, so sh itself splits and unquotes it and
    // wraps each argument in angle brackets.
    std::string line;
    for (size_t i = 0; i < Exec.size(); ++i) {
        if (Exec[i] == '\\' && i + 1 < Exec.size())
            ++i;
        if (Exec[i] == '%' && i + 1 < Exec.size() && Exec[i + 1] == '%')
            ++i;
        line += Exec[i];
    }
    return RunCommand({"sh", "-c", "printf '<%s>' " + line}).Out;
}

// Each case checks the exact Exec text and also runs it back through ArgumentsOf, so the quoting
// is proved to give the path back unchanged. Plain paths stay bare. Blanks, quotes, "$",
// backticks, backslashes or shell separators make the path double-quoted, and "%" is only doubled.
TEST(Autostart, ExecQuotesWhatTheRulesAskFor)
{
    struct {
        std::string Program;
        std::string Exec;
    } const cases[] = {
        {"/usr/lib/tikkora/TikkoraCfg", "/usr/lib/tikkora/TikkoraCfg -tray"},
        {"/opt/my apps/TikkoraCfg", "\"/opt/my apps/TikkoraCfg\" -tray"},
        {"/opt/it's/TikkoraCfg", "\"/opt/it's/TikkoraCfg\" -tray"},
        {"/opt/\"q\"/TikkoraCfg", "\"/opt/\\\\\"q\\\\\"/TikkoraCfg\" -tray"},
        {"/opt/$HOME`id`/TikkoraCfg", "\"/opt/\\\\$HOME\\\\`id\\\\`/TikkoraCfg\" -tray"},
        {"/opt/back\\slash/TikkoraCfg", "\"/opt/back\\\\\\\\slash/TikkoraCfg\" -tray"},
        {"/opt/100%/TikkoraCfg", "/opt/100%%/TikkoraCfg -tray"},
        {"/opt/a;b|c&d/TikkoraCfg", "\"/opt/a;b|c&d/TikkoraCfg\" -tray"},
    };
    for (const auto& c : cases) {
        const std::string exec = DesktopExec(c.Program, {"-tray"});
        EXPECT_EQ(exec, c.Exec) << c.Program;
        EXPECT_EQ(ArgumentsOf(exec), "<" + c.Program + "><-tray>") << exec;
    }
    // sh drops an unquoted empty word, so the empty argument must be written quoted to come back
    // as its own "<>".
    EXPECT_EQ(ArgumentsOf(DesktopExec("/p", {""})), "</p><>") << "an empty argument stays one";
    // A line feed in the program or a tab in an argument is refused with EConvertError rather than
    // quoted.
    EXPECT_THROW(DesktopExec("/opt/new\nline/TikkoraCfg", {}), EConvertError);
    EXPECT_THROW(DesktopExec("/p", {"tab\there"}), EConvertError);
}

class AutostartTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        // The autostart folder is made inside the fresh state root taken from the environment, and
        // the tests below remove it or put things in it.
        folder_ = std::string(std::getenv("TIKKORA_ROOT")) + "/autostart";
        std::filesystem::create_directory(folder_);
    }
    std::string folder_;
};

TEST_F(AutostartTest, WrittenEntryPassesTheValidatorAndIsRemoved)
{
    // The program path under test holds a double quote, blanks and "$".
    const std::string program = folder_ + "/my \"odd\" $folder/TikkoraCfg";
    EXPECT_FALSE(AutostartExists("TikkoraSync"));
    ASSERT_TRUE(WriteAutostart("TikkoraSync", "Tikkora", program, {"-tray"}));
    const std::string path = folder_ + "/TikkoraSync.desktop";
    EXPECT_TRUE(AutostartExists("TikkoraSync"));
    // The entry must be mode 0644 exactly.
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    const TCommandResult validated = RunCommand({"desktop-file-validate", path});
    EXPECT_EQ(validated.ExitCode, 0) << validated.Out << validated.Err;
    // desktop-file-validate must print nothing at all, not even a warning or hint, besides exiting
    // with 0.
    EXPECT_EQ(validated.Out + validated.Err, "") << "not even a hint";
    const std::string entry = ReadFile(path);
    // The Exec value starts 6 characters after "\nExec=" is found and ends at the next line feed;
    // it must give back the odd path and "-tray" as two arguments.
    const size_t exec = entry.find("\nExec=") + 6;
    EXPECT_EQ(ArgumentsOf(entry.substr(exec, entry.find('\n', exec) - exec)), "<" + program + "><-tray>");

    ASSERT_TRUE(WriteAutostart("TikkoraSync", "Tikkora", "/usr/lib/tikkora/TikkoraCfg", {"-tray"}));
    // A line feed on both sides of the expected Exec line shows that the rewrite replaced the
    // file's content as a whole.
    EXPECT_NE(ReadFile(path).find("\nExec=/usr/lib/tikkora/TikkoraCfg -tray\n"), std::string::npos)
        << "written again whole";

    EXPECT_TRUE(RemoveAutostart("TikkoraSync"));
    EXPECT_FALSE(AutostartExists("TikkoraSync"));
    // Removing a missing entry returns false instead of raising.
    EXPECT_FALSE(RemoveAutostart("TikkoraSync"));
}

TEST_F(AutostartTest, WithoutTheFolderNothingIsWritten)
{
    // With the autostart folder gone, writing fails with false and must not create the folder, and
    // removing returns false.
    std::filesystem::remove(folder_);
    EXPECT_FALSE(WriteAutostart("TikkoraSync", "Tikkora", "/p", {}));
    EXPECT_FALSE(std::filesystem::exists(folder_));
    EXPECT_FALSE(RemoveAutostart("TikkoraSync"));
}

TEST_F(AutostartTest, AnEntryThatCannotBeWrittenRaisesWithTheReason)
{
    // A directory in the entry's place makes writing fail. The message must be the path, ": " and
    // the system's text for EISDIR, with nothing added.
    std::filesystem::create_directory(folder_ + "/TikkoraSync.desktop");
    try {
        WriteAutostart("TikkoraSync", "Tikkora", "/p", {});
        ADD_FAILURE() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(std::string(e.what()), folder_ + "/TikkoraSync.desktop: " + std::strerror(EISDIR))
            << "the system's reason only: the caller says what failed, in its language";
    }
    // Removal of that directory raises instead of returning false. A name with a path part is
    // refused with EConvertError.
    EXPECT_THROW(RemoveAutostart("TikkoraSync"), EOSError);
    EXPECT_THROW(WriteAutostart("../escape", "Tikkora", "/p", {}), EConvertError);
}

} // namespace
