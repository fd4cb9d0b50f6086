#include "ServiceProgram.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int MaxLinks = 40;             // as many as the kernel follows
constexpr size_t ScriptLineLength = 256; // the kernel reads no more of a script's first line

class TFd {
public:
    explicit TFd(int Fd = -1) : fd_(Fd) {}
    ~TFd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TFd(TFd&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}
    TFd& operator=(TFd&& Other) noexcept
    {
        std::swap(fd_, Other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::deque<std::string> SplitPath(const std::string& Path)
{
    std::deque<std::string> names;
    for (size_t at = 0; at <= Path.size();) {
        const size_t end = std::min(Path.find('/', at), Path.size());
        if (end > at && Path.compare(at, end - at, ".") != 0)
            names.push_back(Path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// Why someone other than root or the account could change the object at Path; empty when nobody can.
std::string Unsafe(const std::string& Path, const struct stat& St, uid_t Account)
{
    if (St.st_uid != 0 && St.st_uid != Account)
        return Path + " belongs to user " + std::to_string(St.st_uid) + ", neither root nor the service's account";
    if (S_ISLNK(St.st_mode)) // its target is fixed; only its folder's owners may replace it
        return {};
    const bool sticky = S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX);
    if ((St.st_mode & S_IWOTH) && !sticky)
        return Path + " may be written by anyone";
    if ((St.st_mode & S_IWGRP) && !sticky)
        return Path + " may be written by its group";
    return {};
}

struct TWalkFailure {
    DWORD Error = ERROR_SUCCESS;
    std::string Why; // for an object others could change
};

// Opens Path from "/" name by name, each object checked as it is opened; the file's descriptor
// (O_PATH), or -1 with the failure.
int Walk(const std::string& Path, uid_t Account, TWalkFailure& Failure)
{
    std::vector<TFd> folders;       // the folders walked through, "/" first
    std::vector<std::string> names; // their names below "/", for the messages
    const auto shown = [&names](const std::string& Name) {
        std::string path;
        for (const std::string& name : names)
            path += "/" + name;
        return path + "/" + Name;
    };
    const auto fail = [&Failure](int Errno, std::string Why = {}) {
        Failure.Error = Why.empty() ? WinErrorFromErrno(Errno) : ERROR_ACCESS_DENIED;
        Failure.Why = std::move(Why);
        return -1;
    };
    struct stat st {};
    folders.emplace_back(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folders.back().Get() < 0 || fstat(folders.back().Get(), &st) != 0)
        return fail(errno);
    if (std::string why = Unsafe("/", st, Account); !why.empty())
        return fail(EACCES, why);

    std::deque<std::string> pending = SplitPath(Path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == "..") {
            if (folders.size() > 1) {
                folders.pop_back();
                names.pop_back();
            }
            continue;
        }
        TFd fd(openat(folders.back().Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0)
            return fail(errno);
        if (std::string why = Unsafe(shown(name), st, Account); !why.empty())
            return fail(EACCES, why);
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = readlinkat(fd.Get(), "", target, sizeof target);
            if (++links > MaxLinks)
                return fail(ELOOP);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
                return fail(length < 0 ? errno : ENAMETOOLONG);
            const std::string text(target, static_cast<size_t>(length));
            const std::deque<std::string> more = SplitPath(text);
            pending.insert(pending.begin(), more.begin(), more.end());
            if (text.front() == '/') {
                folders.resize(1);
                names.clear();
            }
        } else if (S_ISDIR(st.st_mode)) {
            folders.push_back(std::move(fd));
            names.push_back(name);
        } else if (!pending.empty()) {
            return fail(ENOTDIR);
        } else if (!S_ISREG(st.st_mode)) {
            return fail(EACCES); // as the kernel refuses to run it
        } else {
            return fd.Release();
        }
    }
    return fail(EACCES); // a folder
}

enum TScriptLine { slNone, slScript, slBad };

// The first line of a script ("#!interpreter argument") as the kernel reads it: the interpreter
// and the argument, if there is one. Script is the file opened for reading.
TScriptLine ReadScriptLine(int Fd, TFd& Script, std::vector<std::string>& Interpreter)
{
    Script = TFd(open(("/proc/self/fd/" + std::to_string(Fd)).c_str(), O_RDONLY | O_CLOEXEC));
    char head[ScriptLineLength];
    const ssize_t got = Script.Get() >= 0 ? pread(Script.Get(), head, sizeof head, 0) : -1;
    if (got < 2 || head[0] != '#' || head[1] != '!')
        return slNone;
    std::string line(head + 2, static_cast<size_t>(got) - 2);
    const size_t end = line.find('\n');
    if (end == std::string::npos && static_cast<size_t>(got) == sizeof head)
        return slBad; // cut short: the kernel would not run it either
    line = line.substr(0, end);
    const char* blanks = " \t";
    const size_t start = line.find_first_not_of(blanks);
    if (start == std::string::npos)
        return slBad;
    const size_t nameEnd = std::min(line.find_first_of(blanks, start), line.size());
    Interpreter = {line.substr(start, nameEnd - start)};
    const size_t argumentStart = line.find_first_not_of(blanks, nameEnd);
    if (argumentStart != std::string::npos)
        Interpreter.push_back(line.substr(argumentStart, line.find_last_not_of(blanks) + 1 - argumentStart));
    return slScript;
}

} // namespace

TCheckedProgram::~TCheckedProgram()
{
    for (int fd : {Fd, ScriptFd})
        if (fd >= 0)
            close(fd);
}

DWORD CheckProgram(const std::string& Program, uid_t Account, TCheckedProgram& Checked)
{
    TWalkFailure failure;
    TFd program(Walk(Program, Account, failure));
    if (program.Get() < 0) {
        Checked.Failure = failure.Why;
        return failure.Error;
    }
    TFd script;
    std::vector<std::string> interpreter;
    switch (ReadScriptLine(program.Get(), script, interpreter)) {
    case slNone: Checked.Fd = program.Release(); return ERROR_SUCCESS;
    case slBad: return ERROR_BAD_EXE_FORMAT;
    case slScript: break;
    }
    TFd runs(Walk(interpreter.front(), Account, failure));
    if (runs.Get() < 0) {
        Checked.Failure = failure.Why.empty() ? "" : "its interpreter: " + failure.Why;
        return failure.Error;
    }
    TFd nested;
    std::vector<std::string> unused;
    if (ReadScriptLine(runs.Get(), nested, unused) != slNone)
        return ERROR_BAD_EXE_FORMAT;
    Checked.Fd = runs.Release();
    Checked.ScriptFd = script.Release();
    Checked.Interpreter = std::move(interpreter);
    return ERROR_SUCCESS;
}
