#include "ServiceProgram.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "ServiceCommandLine.h"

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
    // A link's target is fixed, and those who may write to a device or a socket only send to it
    // (/dev/null, /dev/log): only their folder's owners may replace them.
    if (S_ISLNK(St.st_mode) || S_ISCHR(St.st_mode) || S_ISSOCK(St.st_mode))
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

// Opens Path from "/" name by name, each object checked as it is opened; the descriptor (O_PATH)
// of what Path names, with its state in Found, or -1 with the failure. A name missing from a
// folder others may add to (one with the sticky bit) counts as one others could change.
int Walk(const std::string& Path, uid_t Account, TWalkFailure& Failure, struct stat& Found)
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
    struct stat& st = Found;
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
        if (fd.Get() < 0) {
            const int error = errno;
            struct stat folder {};
            if (error == ENOENT && fstat(folders.back().Get(), &folder) == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)))
                return fail(error, shown(name) + " does not exist, and others may make it");
            return fail(error);
        }
        if (fstat(fd.Get(), &st) != 0)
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
        } else {
            return fd.Release();
        }
    }
    // Path names a folder.
    const int folder = fcntl(folders.back().Get(), F_DUPFD_CLOEXEC, 0);
    if (folder < 0 || fstat(folder, &st) != 0) {
        const int error = errno;
        if (folder >= 0)
            close(folder);
        return fail(error);
    }
    return folder;
}

// The file at Path, walked as above, that the kernel would run: a regular file.
int WalkToProgram(const std::string& Path, uid_t Account, TWalkFailure& Failure)
{
    struct stat st {};
    TFd fd(Walk(Path, Account, Failure, st));
    if (fd.Get() >= 0 && !S_ISREG(st.st_mode)) {
        Failure.Error = ERROR_ACCESS_DENIED; // as the kernel refuses to run it
        return -1;
    }
    return fd.Release();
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

// The interpreter at Path, or the program env runs, walked and checked: a program that is no script.
DWORD OpenInterpreter(const std::string& Path, uid_t Account, TFd& Runs, std::string& Why)
{
    TWalkFailure failure;
    Runs = TFd(WalkToProgram(Path, Account, failure));
    if (Runs.Get() < 0) {
        Why = failure.Why;
        return failure.Error;
    }
    TFd nested;
    std::vector<std::string> unused;
    if (ReadScriptLine(Runs.Get(), nested, unused) == slNone)
        return ERROR_SUCCESS;
    Why = Path + " is a script itself";
    return ERROR_BAD_EXE_FORMAT;
}

// The parts of an argument that may name a file or folder: the argument itself and its pieces
// between blanks, "=", ":" and "," ("--config=/x", "-Dpath=/x:/y", "sh -c '. /x'"); and of each
// of these, what follows a leading "@" (a file of arguments) or the letter of an option with one
// dash ("-I/x", "-Ilib"), and such an option's part from its first "/" (letters run together,
// "-wI/x").
std::vector<std::string> NamedPaths(const std::string& Argument)
{
    std::vector<std::string> parts = {Argument};
    const char* separators = " \t=:,";
    if (Argument.find_first_of(separators) != std::string::npos)
        for (size_t at = 0; at <= Argument.size();) {
            const size_t end = std::min(Argument.find_first_of(separators, at), Argument.size());
            if (end > at)
                parts.push_back(Argument.substr(at, end - at));
            at = end + 1;
        }
    std::vector<std::string> named;
    for (const std::string& part : parts) {
        named.push_back(part);
        if (part.size() > 1 && part.front() == '@') {
            named.push_back(part.substr(1));
        } else if (part.size() > 2 && part[0] == '-' && part[1] != '-') {
            named.push_back(part.substr(2));
            if (const size_t slash = part.find('/'); slash != std::string::npos && slash > 2)
                named.push_back(part.substr(slash));
        }
    }
    return named;
}

// Why others could change or make a file or folder that one of Arguments names (NamedPaths),
// taken as a path from "/" (the services' working folder); empty when nobody but root and the
// account can. A part that names nothing, such as an option, a number or code, passes where
// nobody else could make it.
std::string NamedPathsWhy(const std::vector<std::string>& Arguments, uid_t Account)
{
    for (const std::string& argument : Arguments)
        for (const std::string& path : NamedPaths(argument)) {
            TWalkFailure failure;
            struct stat st {};
            const TFd named(Walk(path, Account, failure, st));
            if (!failure.Why.empty())
                return "\"" + argument + "\": " + failure.Why;
        }
    return {};
}

bool IsEnv(const std::string& Interpreter)
{
    return Interpreter.substr(Interpreter.rfind('/') + 1) == "env";
}

// The command and its arguments as env takes them from a script's first line: "NAME", or
// "-S NAME ARGUMENTS..." (also "--split-string=") split at blanks. Empty for what env would do
// more with (options, variables, quotes, escapes, comments), which is not followed.
std::vector<std::string> EnvCommand(const std::string& Argument)
{
    std::string words;
    if (Argument.rfind("-S", 0) == 0)
        words = Argument.substr(2);
    else if (Argument.rfind("--split-string=", 0) == 0)
        words = Argument.substr(15);
    else if (!Argument.empty() && Argument.front() != '-' && Argument.find('=') == std::string::npos)
        return {Argument}; // one word, blanks and all, as env gets it
    else
        return {};
    if (words.find_first_of("\\'\"$#") != std::string::npos)
        return {};
    const std::vector<std::string> command = SplitImagePath(words); // no quotes: split at blanks
    if (command.empty() || command.front().front() == '-' || command.front().find('=') != std::string::npos)
        return {};
    return command;
}

// What env finds for Command on the services' PATH, as its search goes: the first regular file of
// that name with a right to run it (env passes over one that may not be run). Every folder of the
// PATH and every file of that name in them is checked, also those after the first: env goes on
// to them when the account may not run the first.
DWORD CheckEnvSearch(const std::string& Command, uid_t Account, std::string& Why)
{
    bool found = false;
    DWORD error = ERROR_FILE_NOT_FOUND;
    const std::string path = ServicePath;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find(':', at), path.size());
        const std::string candidate = path.substr(at, end - at) + "/" + Command;
        at = end + 1;
        TWalkFailure failure;
        struct stat st {};
        const TFd named(Walk(candidate, Account, failure, st));
        if (!failure.Why.empty()) {
            Why = failure.Why;
            return ERROR_ACCESS_DENIED;
        }
        if (found || named.Get() < 0 || !S_ISREG(st.st_mode) || !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
            continue;
        found = true;
        TFd runs;
        error = OpenInterpreter(candidate, Account, runs, Why);
    }
    if (!found)
        Why = "no " + Command + " on the services' PATH";
    return error;
}

// What "#!/usr/bin/env ARGUMENT" runs, and the arguments env hands on, checked.
DWORD CheckEnv(const std::string& Argument, uid_t Account, std::string& Why)
{
    const std::vector<std::string> command = EnvCommand(Argument);
    if (command.empty()) {
        Why = Argument.empty() ? "env is given no program"
                               : "env is given \"" + Argument + "\", which is not followed (only a program and its "
                                                                "arguments are)";
        return ERROR_BAD_EXE_FORMAT;
    }
    TFd runs;
    const DWORD error = command.front().find('/') != std::string::npos
                            ? OpenInterpreter(command.front(), Account, runs, Why)
                            : CheckEnvSearch(command.front(), Account, Why);
    if (error != ERROR_SUCCESS) {
        Why = Why.empty() ? "" : "what env runs: " + Why;
        return error;
    }
    if (std::string why = NamedPathsWhy({command.begin() + 1, command.end()}, Account); !why.empty()) {
        Why = "env's argument: " + why;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// A script's interpreter, which Runs then holds, and what it goes on to read or run, checked.
DWORD CheckInterpreter(const std::vector<std::string>& Interpreter, uid_t Account, TFd& Runs, std::string& Why)
{
    if (const DWORD error = OpenInterpreter(Interpreter.front(), Account, Runs, Why); error != ERROR_SUCCESS) {
        Why = Why.empty() ? "" : "its interpreter: " + Why;
        return error;
    }
    if (IsEnv(Interpreter.front()))
        return CheckEnv(Interpreter.size() > 1 ? Interpreter[1] : "", Account, Why);
    if (Interpreter.size() > 1) {
        if (Why = NamedPathsWhy({Interpreter[1]}, Account); !Why.empty()) {
            Why = "its interpreter's argument: " + Why;
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}

} // namespace

TCheckedProgram::~TCheckedProgram()
{
    for (int fd : {Fd, ScriptFd})
        if (fd >= 0)
            close(fd);
}

DWORD CheckProgram(const std::vector<std::string>& Arguments, uid_t Account, TCheckedProgram& Checked)
{
    const std::string& path = Arguments.front();
    const auto refuse = [&](DWORD Error, const std::string& Why) {
        if (!Why.empty())
            Checked.Failure =
                (Error == ERROR_ACCESS_DENIED ? "others may change its program " : "its program ") + path + ": " + Why;
        return Error;
    };
    TWalkFailure failure;
    TFd program(WalkToProgram(path, Account, failure));
    if (program.Get() < 0)
        return refuse(failure.Error, failure.Why);
    TFd script, runs;
    std::vector<std::string> interpreter;
    std::string why;
    switch (ReadScriptLine(program.Get(), script, interpreter)) {
    case slNone: runs = std::move(program); break;
    case slBad: return ERROR_BAD_EXE_FORMAT;
    case slScript:
        if (const DWORD error = CheckInterpreter(interpreter, Account, runs, why); error != ERROR_SUCCESS)
            return refuse(error, why);
        break;
    }
    // What the program is given to read or run.
    if (why = NamedPathsWhy({Arguments.begin() + 1, Arguments.end()}, Account); !why.empty()) {
        Checked.Failure = "others may change what its arguments name: " + why;
        return ERROR_ACCESS_DENIED;
    }
    Checked.Fd = runs.Release();
    if (!interpreter.empty()) {
        Checked.ScriptFd = script.Release();
        Checked.Interpreter = std::move(interpreter);
    }
    return ERROR_SUCCESS;
}
