#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "rtl/DateTime.h"

namespace {

std::string& Root()
{
    static std::string root;
    return root;
}

// A test process started by another one (the child of a death test re-runs the program) makes its
// folder inside the starter's, which removes it: the child may end before its own clean-up.
std::string MakeStateFolder()
{
    namespace fs = std::filesystem;
    const char* starter = std::getenv("TIKKORA_TEST_STARTER_ROOT");
    for (const fs::path& parent : {starter ? fs::path(starter) : fs::path(), fs::temp_directory_path()}) {
        std::string pattern = (parent / "tikkora-test-XXXXXX").string();
        if (!parent.empty() && mkdtemp(pattern.data()))
            return pattern;
    }
    throw std::runtime_error("cannot make a test state folder");
}

} // namespace

const std::string& TestStateRoot()
{
    if (Root().empty()) {
        const std::string folder = MakeStateFolder();
        Root() = folder;
        setenv("TIKKORA_TEST_STARTER_ROOT", folder.c_str(), 1);
        setenv("TIKKORA_ROOT", folder.c_str(), 1);
        setenv("TIKKORA_CLOCK", "simulated", 1);
        // A run-time folder as a desktop session gives one: without it Qt makes its own in the
        // temporary folder, and no one removes that.
        const std::string runtime = folder + "/xdg-runtime";
        if (mkdir(runtime.c_str(), 0700) != 0)
            throw std::runtime_error("cannot make a test run-time folder");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // A peer still ending may remove its own files meanwhile: that is no failure of the test,
        // and a second pass takes what the first left.
        std::atexit([] {
            std::error_code ignored;
            if (std::filesystem::remove_all(Root(), ignored) == static_cast<std::uintmax_t>(-1))
                std::filesystem::remove_all(Root(), ignored);
        });
    }
    return Root();
}

std::string MakeTestFolder(const std::string& Name)
{
    const std::filesystem::path path = std::filesystem::path(TestStateRoot()) / Name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

void UseFreshStateFolder()
{
    // Numbered rather than named after the test: the sockets made in it must fit their 108 bytes
    // also below a long temporary folder.
    static int tests = 0;
    const std::string folder = MakeTestFolder("test" + std::to_string(++tests));
    setenv("TIKKORA_ROOT", folder.c_str(), 1);
}

std::string BuildDir() { return TIKKORA_BUILD_DIR; }

std::string ToolPath(const std::string& Name) { return BuildDir() + "/tools/" + Name; }

std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Occurrences(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

ScopedEnv::ScopedEnv(const char* Name, const char* Value) : name_(Name)
{
    if (const char* old = std::getenv(Name))
        old_ = old, had_ = true;
    Value ? setenv(Name, Value, 1) : unsetenv(Name);
    tzset();
}

ScopedEnv::~ScopedEnv()
{
    had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_);
    tzset();
}

ScopedLocaleTime::ScopedLocaleTime(const char* Picture, const char* Am, const char* Pm)
    : picture_(LongTimeFormat), am_(TimeAMString), pm_(TimePMString)
{
    LongTimeFormat = Picture;
    TimeAMString = Am;
    TimePMString = Pm;
}

ScopedLocaleTime::~ScopedLocaleTime()
{
    LongTimeFormat = picture_;
    TimeAMString = am_;
    TimePMString = pm_;
}

// The raw system calls change the calling thread alone (glibc's wrappers change every thread).
namespace {

// A fresh run-time folder of nobody's, below a state folder nobody may pass through.
std::string NobodysRuntimeFolder()
{
    static int folders = 0;
    const std::string folder = MakeTestFolder("nobody-runtime" + std::to_string(++folders));
    chmod(TestStateRoot().c_str(), 0711);
    EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    chmod(folder.c_str(), 0700);
    return folder;
}

} // namespace

AsNobody::AsNobody() : runtime_("XDG_RUNTIME_DIR", NobodysRuntimeFolder().c_str())
{
    EXPECT_EQ(syscall(SYS_setresgid, -1, 65534, -1), 0);
    EXPECT_EQ(syscall(SYS_setresuid, -1, 65534, -1), 0);
}

AsNobody::~AsNobody()
{
    syscall(SYS_setresuid, -1, 0, -1);
    syscall(SYS_setresgid, -1, 0, -1);
}
