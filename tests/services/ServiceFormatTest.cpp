// The parts of the service manager that need no daemon: the wire format, command lines, texts.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "os/ServiceCommandLine.h"
#include "os/ServiceProcessTree.h"
#include "os/ServiceProtocol.h"
#include "support/TestEnvironment.h"

namespace {

// A quoted path with blanks, a newline and inner quotes, an empty value and the largest 32-bit
// number must all come back unchanged after an encode and decode.
TEST(ServiceProtocol, MessageRoundTripKeepsEveryField)
{
    TScMessage message("create");
    message.Set("image-path", "\"/opt/a b/svc\" --x=\n\"y\"");
    message.Set("empty", "");
    // 4294967295 is 2^32-1, the top of what GetInt reads; the next-but-one test shows that
    // 4294967296 falls back to the default.
    message.SetInt("start", 4294967295u);
    TScMessage decoded;
    ASSERT_TRUE(TScMessage::Decode(message.Encode(), decoded));
    EXPECT_EQ(decoded.Op(), "create");
    EXPECT_EQ(decoded.Get("image-path"), message.Get("image-path"));
    // Has, not Get: an empty value must still be present as a key after decoding.
    EXPECT_TRUE(decoded.Has("empty"));
    EXPECT_EQ(decoded.GetInt("start"), 4294967295u);
}

// Each case must make Decode return false; the printed bytes identify a case that was accepted.
TEST(ServiceProtocol, MalformedMessagesAreRefused)
{
    const std::string good = TScMessage("query").Encode();
    // Except for the empty cases, each case starts from good, a valid encoding of "query", so it
    // differs from accepted input by the one defect its comment names.
    const std::string cases[] = {
        "",                                          // nothing
        good.substr(0, good.size() - 1),             // cut short
        good + '\x01',                               // trailing byte
        std::string("\x00\x00\x00\x00\x00\x00", 6),  // empty key
        good + good,                                 // the same key twice
        TScMessage().Encode() + std::string("\x01\x00x\x00\x00\x00\x00", 7), // no operation
        std::string("\x02\x00op\xff\xff\xff\x7fquery", 13), // a value length past the end
    };
    for (const std::string& data : cases) {
        TScMessage decoded;
        EXPECT_FALSE(TScMessage::Decode(data, decoded)) << testing::PrintToString(data);
    }
}

// GetInt returns the caller's default, here 7, for a value past 32 bits, a negative one, one with
// trailing characters, or an empty one, rather than a wrapped or partial number.
TEST(ServiceProtocol, NumbersOutOfRangeReadAsTheDefault)
{
    TScMessage message("x");
    // An empty text would give an empty key, so it is stored under "blank"; the second loop reads
    // it back by that name.
    for (const char* text : {"4294967296", "-1", "12a", "", "99999999999"})
        message.Set(text[0] ? text : "blank", text);
    for (const char* key : {"4294967296", "-1", "12a", "blank", "99999999999"})
        EXPECT_EQ(message.GetInt(key, 7), 7u) << key;
}

TEST(ServiceProtocol, ServiceNames)
{
    std::string umlauts; // 255 characters in 510 bytes
    // The limit is in characters: these 510 bytes pass, while umlauts + "a" (256 characters) fails
    // below.
    for (int i = 0; i < 255; ++i)
        umlauts += "\u00e4";
    // Accepted: a blank inside a name, exactly 255 ASCII characters, and non-ASCII letters.
    for (const std::string& name : {std::string("TikkoraSync"), std::string("W32Time with blank"),
                                    std::string(255, 'a'), umlauts, std::string("\u00c4pfel")})
        EXPECT_TRUE(IsValidServiceName(name)) << name;
    // Longer than a registry key's name may be, not UTF-8, or with a separator or control character.
    for (const std::string& name : {std::string(), std::string(256, 'a'), umlauts + "a", std::string("bad\xff\xfe"),
                                    std::string("\xc3\xa4\xc3"), std::string("a/b"), std::string("a\\b"),
                                    std::string("a\nb"), std::string("a\x7f")})
        EXPECT_FALSE(IsValidServiceName(name)) << name;
}

// SplitImagePath splits on blanks and honours double quotes, treats shell metacharacters as plain
// words, and does not look at the filesystem.
TEST(ServiceCommandLine, SplitsWithoutAShell)
{
    using Args = std::vector<std::string>;
    // With no file check, the first blank always ends an unquoted program, and an empty pair of
    // quotes yields an empty argument rather than being dropped.
    const std::pair<std::string, Args> cases[] = {
        {"/usr/sbin/chronyd -d -x", {"/usr/sbin/chronyd", "-d", "-x"}},
        {"\"/opt/my dir/svc\" -a", {"/opt/my dir/svc", "-a"}},
        {"/opt/my dir/svc", {"/opt/my", "dir/svc"}}, // no such file: the first blank ends the program
        {"  /bin/sh  -c  \"trap '' TERM; exec sleep 9\" ", {"/bin/sh", "-c", "trap '' TERM; exec sleep 9"}},
        {"svc \"\" x", {"svc", "", "x"}},
        {"svc $(reboot) ; `id` | x", {"svc", "$(reboot)", ";", "`id`", "|", "x"}},
        {"", {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(SplitImagePath(line), expected) << line;
}

// ResolveImagePath consults the filesystem: for an unquoted line it takes the longest
// blank-separated prefix that names an existing file.
TEST(ServiceCommandLine, AnUnquotedProgramPathIsTheLongestPieceThatNamesAFile)
{
    using Args = std::vector<std::string>;
    const std::string folder = MakeTestFolder("programs");
    std::filesystem::create_directories(folder + "/a b");
    // Both "/a" and "/a b/prog" exist, so the resolver has a shorter and a longer candidate to
    // choose between.
    for (const char* program : {"/a", "/a b/prog"})
        std::ofstream(folder + program) << "#!/bin/sh\n";
    // For "<folder>/a c/none --flag", the prefix "<folder>/a c/none" names no file but
    // "<folder>/a" does, so "c/none" becomes an argument; when no prefix names a file, as with
    // "/none at all", the line splits at the first blank.
    const std::pair<std::string, Args> cases[] = {
        {folder + "/a b/prog --flag", {folder + "/a b/prog", "--flag"}}, // never the shorter "/a"
        {folder + "/a b/prog", {folder + "/a b/prog"}},
        {folder + "/a c/none --flag", {folder + "/a", "c/none", "--flag"}},
        {folder + "/a b/prog \"x y\"", {folder + "/a b/prog", "x y"}},
        {"\"" + folder + "/a\" b/prog", {folder + "/a", "b/prog"}}, // quoted: as written
        {folder + "/none at all", {folder + "/none", "at", "all"}},
        {"  ", {}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ResolveImagePath(line), expected) << line;
}

// QuoteImagePath adds quotes only when the whole string names an existing file and contains a
// blank.
TEST(ServiceCommandLine, QuotesAProgramPathWithABlank)
{
    // The folder name holds a blank, so the program path needs quoting.
    const std::string folder = MakeTestFolder("my programs");
    const std::string program = folder + "/svc";
    std::ofstream(program) << "#!/bin/sh\n";
    EXPECT_EQ(QuoteImagePath(program), "\"" + program + "\"");
    // Splitting the quoted path gives back the one program path.
    EXPECT_EQ(SplitImagePath(QuoteImagePath(program)), std::vector<std::string>{program});
    // Input that is already quoted is not quoted again.
    EXPECT_EQ(QuoteImagePath("\"" + program + "\""), "\"" + program + "\"");
    // Not a program as a whole: a command line with arguments, or nothing there.
    EXPECT_EQ(QuoteImagePath(program + " -x"), program + " -x");
    EXPECT_EQ(QuoteImagePath("/opt/my dir/none"), "/opt/my dir/none");
    EXPECT_EQ(QuoteImagePath("/usr/bin/true"), "/usr/bin/true");
}

// SignalProcessGroup must refuse each listed group with errno EINVAL.
TEST(ServiceProcessTree, OnlyAServicesOwnGroupIsSignalled)
{
    // 0 and -1 would reach the caller's group and every process, 1 is init's.
    for (const pid_t group : {0, -1, -4242, 1, getpgrp()}) {
        // errno is cleared so that the EINVAL checked comes from this call.
        errno = 0;
        EXPECT_FALSE(SignalProcessGroup(group, 0)) << group;
        EXPECT_EQ(errno, EINVAL) << group;
    }
    const pid_t child = fork();
    // The child makes its own group, then waits in pause until a signal ends it.
    if (child == 0) {
        setpgid(0, 0);
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    setpgid(child, child); // also here, so that the group exists whoever runs first
    EXPECT_TRUE(SignalProcessGroup(child, SIGKILL));
    int status = 0;
    // Reaping the child shows that SIGKILL reached the group.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The texts keep their trailing CR LF and an unfilled %1; an unknown code gives an empty string.
TEST(WinError, TextsAsTheSystemGivesThem)
{
    EXPECT_EQ(SystemErrorMessage(ERROR_ACCESS_DENIED), "Access is denied.\r\n");
    EXPECT_EQ(SystemErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST),
              "The specified service does not exist as an installed service.\r\n");
    EXPECT_EQ(SystemErrorMessage(ERROR_SERVICE_REQUEST_TIMEOUT),
              "The service did not respond to the start or control request in a timely fashion.\r\n");
    EXPECT_EQ(SystemErrorMessage(ERROR_BAD_EXE_FORMAT), "%1 is not a valid Win32 application.\r\n");
    EXPECT_EQ(SystemErrorMessage(4242), "");
}

} // namespace
