#include "ServiceProgram.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "CommandWords.h"

namespace {

constexpr int MaxLinks = 40;             // as many as the kernel follows
constexpr size_t ScriptLineLength = 256; // the kernel reads no more of a script's first line
constexpr int MaxEnvRuns = 4;            // scripts run by env that run env again, as deep as followed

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

// The names of Path, "." left out.
std::deque<std::string> SplitPath(const std::string& Path)
{
    std::deque<std::string> names;
    for (const std::string& name : Pieces(Path, "/"))
        if (name != ".")
            names.push_back(name);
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

// Whether others than its owner may add files to a folder of Mode, as they may to one with the
// sticky bit, which only keeps them from replacing what is there.
bool OthersMayAdd(mode_t Mode)
{
    return Mode & (S_IWGRP | S_IWOTH);
}

// Why others may add files to the folder at Path (one that Unsafe let pass); empty when they may not.
std::string OpenFolder(const std::string& Path, const struct stat& St)
{
    return OthersMayAdd(St.st_mode) ? Path + " is a folder others may add files to" : "";
}

// A path taken from Folder, the working folder, unless it starts at "/".
std::string FromFolder(const std::string& Folder, const std::string& Path)
{
    return Path.rfind('/', 0) == 0 ? Path : (Folder.back() == '/' ? Folder : Folder + "/") + Path;
}

struct TWalkFailure {
    DWORD Error = ERROR_SUCCESS;
    std::string Why; // for an object others could change
};

struct TWalked {
    struct stat St {}; // what the path names
    // Why others may add files beside what the path names (to the folder holding it, or a link on
    // the way to it); empty when they may not. A script's interpreter may take more code from
    // there: Python puts a script's folder first on its module path.
    std::string OpenFolder;
};

// Opens Path from "/" name by name, each object checked as it is opened; the descriptor (O_PATH)
// of what Path names, or -1 with the failure. A name missing from a folder others may add to (one
// with the sticky bit) counts as one others could change.
int Walk(const std::string& Path, uid_t Account, TWalkFailure& Failure, TWalked& Found)
{
    struct TFolder {
        TFd Fd;
        struct stat St;
    };
    std::vector<TFolder> folders;   // the folders walked through, "/" first
    std::vector<std::string> names; // their names below "/", for the messages
    const auto shown = [&names](const std::string& Name) {
        std::string path;
        for (const std::string& name : names)
            path += "/" + name;
        return Name.empty() && !path.empty() ? path : path + "/" + Name;
    };
    const auto fail = [&Failure](int Errno, std::string Why = {}) {
        Failure.Error = Why.empty() ? WinErrorFromErrno(Errno) : ERROR_ACCESS_DENIED;
        Failure.Why = std::move(Why);
        return -1;
    };
    struct stat& st = Found.St;
    TFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.Get() < 0 || fstat(root.Get(), &st) != 0)
        return fail(errno);
    if (std::string why = Unsafe("/", st, Account); !why.empty())
        return fail(EACCES, why);
    folders.push_back({std::move(root), st});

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
        const TFolder& folder = folders.back();
        TFd fd(openat(folder.Fd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Get() < 0) {
            const int error = errno;
            if (error == ENOENT && OthersMayAdd(folder.St.st_mode))
                return fail(error, shown(name) + " does not exist, and others may make it");
            return fail(error);
        }
        if (fstat(fd.Get(), &st) != 0)
            return fail(errno);
        if (std::string why = Unsafe(shown(name), st, Account); !why.empty())
            return fail(EACCES, why);
        if (pending.empty() && Found.OpenFolder.empty())
            Found.OpenFolder = OpenFolder(shown(""), folder.St);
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
            folders.push_back({std::move(fd), st});
            names.push_back(name);
        } else if (!pending.empty()) {
            return fail(ENOTDIR);
        } else {
            return fd.Release();
        }
    }
    // Path names a folder.
    st = folders.back().St;
    const int folder = fcntl(folders.back().Fd.Get(), F_DUPFD_CLOEXEC, 0);
    return folder >= 0 ? folder : fail(errno);
}

// The file at Path, walked as above, that the kernel would run: a regular file.
int WalkToProgram(const std::string& Path, uid_t Account, TWalkFailure& Failure, TWalked& Found)
{
    TFd fd(Walk(Path, Account, Failure, Found));
    if (fd.Get() >= 0 && !S_ISREG(Found.St.st_mode)) {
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

// The interpreter at Path, walked and checked: a program that is no script, as the manager runs
// it by its descriptor and hands it no more than one script.
DWORD OpenInterpreter(const std::string& Path, uid_t Account, TFd& Runs, std::string& Why)
{
    TWalkFailure failure;
    TWalked walked;
    Runs = TFd(WalkToProgram(Path, Account, failure, walked));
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

// Why others could change or make what Path (from "/") names; empty when nobody but root and the
// account can. A file must lie in a folder others may not add to, as it may be a script (whose
// interpreter takes more code from its folder), and so must a folder of code be.
std::string NamedPathWhy(const std::string& Path, bool CodeFolder, uid_t Account)
{
    TWalkFailure failure;
    TWalked walked;
    const TFd fd(Walk(Path, Account, failure, walked));
    if (fd.Get() < 0)
        return failure.Why;
    if (S_ISREG(walked.St.st_mode))
        return walked.OpenFolder;
    if (S_ISDIR(walked.St.st_mode) && CodeFolder)
        return OpenFolder(Path, walked.St);
    return {};
}

// Why others could change or make what one of Arguments names (NamedPaths), taken from Folder;
// empty when nobody but root and the account can. A part that names nothing, such as an option,
// a number or code, passes where nobody else could make it.
std::string NamedPathsWhy(const std::vector<std::string>& Arguments, const std::string& Folder, uid_t Account)
{
    std::set<std::pair<std::string, bool>> checked;
    for (const TNamed& named : NamedPaths(Arguments)) {
        const std::string path = FromFolder(Folder, named.Path);
        if (!checked.insert({path, named.CodeFolder}).second)
            continue;
        if (std::string why = NamedPathWhy(path, named.CodeFolder, Account); !why.empty())
            return "\"" + Arguments[named.Argument] + "\": " + why;
    }
    return {};
}

// What a program runs with that decides what it reads or runs: its working folder, from which
// relative paths are taken, and its PATH, on which env looks for a program.
struct TRunsWith {
    std::string Folder = "/";
    std::string Path = ServicePath;
};

// Error, with Why (where there is one) led by Label, which says what it is about.
DWORD Led(const std::string& Label, DWORD Error, std::string& Why)
{
    if (!Why.empty())
        Why = Label + Why;
    return Error;
}

// What runs for a program path as the kernel runs it, checked (CheckRun).
struct TRun {
    TFd Runs;   // the program, or a script's interpreter
    TFd Script; // a script, open for reading
    std::vector<std::string> Interpreter; // a script's interpreter and its argument
};

DWORD CheckRun(const std::string& Path, uid_t Account, int Depth, TRunsWith& With, TRun& Run, std::string& Why);
DWORD CheckEnv(const std::vector<std::string>& Arguments, uid_t Account, int Depth, TRunsWith& With,
               std::string& Why);

// What env finds for Name on With's PATH (its empty and relative entries taken from the working
// folder), as its search goes, into Run: the first regular file of that name with a right to run
// it (env passes over one that may not be run), checked as it runs (CheckRun). Every folder of
// the PATH and every file of that name in them is checked, also those after the first: env goes
// on to them when the account may not run the first.
DWORD CheckEnvSearch(const std::string& Name, uid_t Account, int Depth, TRunsWith& With, TRun& Run,
                     std::string& Why)
{
    bool found = false;
    DWORD error = ERROR_FILE_NOT_FOUND;
    TRunsWith runsWith = With;
    for (const std::string& entry : Split(With.Path, ":")) {
        const std::string candidate = FromFolder(With.Folder, entry.empty() ? "." : entry) + "/" + Name;
        TWalkFailure failure;
        TWalked walked;
        const TFd named(Walk(candidate, Account, failure, walked));
        if (!failure.Why.empty()) {
            Why = failure.Why;
            return ERROR_ACCESS_DENIED;
        }
        if (found || named.Get() < 0 || !S_ISREG(walked.St.st_mode) ||
            !(walked.St.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
            continue;
        found = true;
        error = CheckRun(candidate, Account, Depth, runsWith, Run, Why);
    }
    if (!found)
        Why = "no " + Name + (With.Path == ServicePath ? " on the services' PATH" : " on the PATH " + With.Path);
    With = runsWith;
    return error;
}

// What the program at Path (a script or not) is given in Arguments, checked: env, a program that
// is no script, is followed as it takes them (CheckEnv), a failure's Why then led by EnvLabel;
// any other program is checked for what they name (NamedPathsWhy), Why then led by NamedLabel.
// Depth counts the runs of env before.
DWORD CheckArguments(const std::string& Path, bool Script, const std::vector<std::string>& Arguments, uid_t Account,
                     int Depth, TRunsWith& With, const std::string& EnvLabel, const std::string& NamedLabel,
                     std::string& Why)
{
    if (!Script && IsEnv(Path))
        return Led(EnvLabel, CheckEnv(Arguments, Account, Depth + 1, With, Why), Why);
    Why = NamedPathsWhy(Arguments, With.Folder, Account);
    return Led(NamedLabel, Why.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED, Why);
}

// What env does with Arguments, checked: its working folder (code may be taken from it, as from a
// module path), its variables, what it runs (by its path, or found on its PATH) and what that
// program is given. With is what env runs with before, and then what the program has.
DWORD CheckEnv(const std::vector<std::string>& Arguments, uid_t Account, int Depth, TRunsWith& With,
               std::string& Why)
{
    TEnvCall call;
    call.Path = With.Path;
    std::string notFollowed;
    if (!ParseEnv(Arguments, call, notFollowed) || call.Command.empty()) {
        Why = notFollowed.empty() ? "env is given no program"
                                  : "env is given \"" + notFollowed +
                                        "\", which is not followed (only -i, -u, -C, -S with a text without quotes, "
                                        "escapes, variables or comments, -v, the signal options, variables and a "
                                        "program with its arguments are)";
        return ERROR_BAD_EXE_FORMAT;
    }
    if (!call.Folder.empty()) {
        With.Folder = FromFolder(With.Folder, call.Folder);
        if (Why = NamedPathWhy(With.Folder, true, Account); !Why.empty())
            return Led("env's working folder: ", ERROR_ACCESS_DENIED, Why);
    }
    if (Why = NamedPathsWhy(call.Variables, With.Folder, Account); !Why.empty())
        return Led("env's argument: ", ERROR_ACCESS_DENIED, Why);
    With.Path = call.Path;
    const std::string& program = call.Command.front();
    TRun run;
    const DWORD error = program.find('/') != std::string::npos
                            ? CheckRun(FromFolder(With.Folder, program), Account, Depth, With, run, Why)
                            : CheckEnvSearch(program, Account, Depth, With, run, Why);
    if (error != ERROR_SUCCESS)
        return Led("what env runs: ", error, Why);
    return CheckArguments(program, !run.Interpreter.empty(), {call.Command.begin() + 1, call.Command.end()}, Account,
                          Depth, With, "", "env's argument: ", Why);
}

// A script's interpreter, which Runs then holds, and what it goes on to read or run, checked.
DWORD CheckInterpreter(const std::vector<std::string>& Interpreter, uid_t Account, int Depth, TRunsWith& With,
                       TFd& Runs, std::string& Why)
{
    const std::string& path = Interpreter.front();
    if (const DWORD error = OpenInterpreter(FromFolder(With.Folder, path), Account, Runs, Why); error != ERROR_SUCCESS)
        return Led("its interpreter: ", error, Why);
    return CheckArguments(path, false, {Interpreter.begin() + 1, Interpreter.end()}, Account, Depth, With, "",
                          "its interpreter's argument: ", Why);
}

// What runs for the program at Path as the kernel runs it, in Run: the program, or a script's
// interpreter with the script, which must lie in a folder others may not add to. Depth counts the
// runs of env on the way, by env itself or by scripts it runs.
DWORD CheckRun(const std::string& Path, uid_t Account, int Depth, TRunsWith& With, TRun& Run, std::string& Why)
{
    if (Depth > MaxEnvRuns) {
        Why = "env runs more than " + std::to_string(MaxEnvRuns) + " times in a row (by env or by scripts it runs)";
        return ERROR_BAD_EXE_FORMAT;
    }
    TWalkFailure failure;
    TWalked walked;
    TFd program(WalkToProgram(Path, Account, failure, walked));
    if (program.Get() < 0) {
        Why = failure.Why;
        return failure.Error;
    }
    switch (ReadScriptLine(program.Get(), Run.Script, Run.Interpreter)) {
    case slNone: Run.Runs = std::move(program); return ERROR_SUCCESS;
    case slBad: return ERROR_BAD_EXE_FORMAT;
    case slScript: break;
    }
    if (!walked.OpenFolder.empty()) {
        Why = walked.OpenFolder;
        return ERROR_ACCESS_DENIED;
    }
    return CheckInterpreter(Run.Interpreter, Account, Depth, With, Run.Runs, Why);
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
    const std::string program = "its program " + path + ": ";
    TRunsWith with;
    std::string why;
    TRun run;
    DWORD error = Led(program, CheckRun(path, Account, 0, with, run, why), why);
    if (error == ERROR_SUCCESS)
        error = CheckArguments(path, !run.Interpreter.empty(), {Arguments.begin() + 1, Arguments.end()}, Account, 0,
                               with, program, "what its arguments name: ", why);
    if (error != ERROR_SUCCESS) {
        if (!why.empty())
            Checked.Failure = (error == ERROR_ACCESS_DENIED ? "others may change " : "") + why;
        return error;
    }
    Checked.Fd = run.Runs.Release();
    if (!run.Interpreter.empty()) {
        Checked.ScriptFd = run.Script.Release();
        Checked.Interpreter = std::move(run.Interpreter);
    }
    return ERROR_SUCCESS;
}
