/*
 * Checks which server names count as this machine for pipes, and how a pipe name becomes a single
 * file in the pipe folder: only "/" and "%" are escaped, and unusable names are refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

#include "os/PipeNames.h"
#include "rtl/Strings.h"

namespace {

TEST(PipeNames, OnlyThisMachineServesPipes)
{
    // The buffer is one byte longer than the size passed, so the name stays zero-terminated even
    // if gethostname cuts it.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    for (const std::string& local : {std::string(), std::string("."), std::string(host), UpperCase(host)})
        EXPECT_TRUE(IsLocalPipeServer(local)) << local;
    for (const std::string& remote : {std::string(".."), std::string("fileserver"), std::string(host) + "x"})
        EXPECT_FALSE(IsLocalPipeServer(remote)) << remote;
}

// Escaping "%" as %25 keeps names one-to-one: "100%2F" becomes "100%252F", while "100/" becomes
// "100%2F", so the two pipes get different files.
TEST(PipeNames, ANameStaysOneFileOfThePipeFolder)
{
    struct Case {
        std::string name;
        const char* file; // null: refused
    };
    const Case cases[] = {
        {"TikkoraSync", "TikkoraSync"},
        {"a\\b", "a\\b"}, // a backslash is an ordinary character of a file name
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"/abs", "%2Fabs"},
        {"100%2F", "100%252F"}, // distinct from the pipe "100/"
        {"100/", "100%2F"},
        {".", nullptr},
        {"..", nullptr},
        {"", nullptr},
        {std::string("a\0b", 3), nullptr},
        {std::string(200, 'x'), nullptr}, // longer than a socket address holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is preset so that a refused name can be seen to leave it untouched.
        std::string path = "unchanged";
        EXPECT_EQ(PipeSocketPath(c.name, path), c.file != nullptr);
        EXPECT_EQ(path, c.file ? PipeFolder() + "/" + c.file : "unchanged");
    }
}

} // namespace
