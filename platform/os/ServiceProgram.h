#pragma once
// The program a service runs, taken as the kernel would take it and checked on the way: its
// path is walked from "/" one name at a time, and every folder, symbolic link and the file itself
// is opened and checked as it is met (a link's target is walked the same way, from the link's
// folder), so that nothing anyone but root and the service's account may change decides what
// runs. The program then runs through the descriptor that was checked, never by its path again.
// A script's interpreter ("#!") is walked and checked the same way and runs by its descriptor,
// with the checked script handed to it open (as /dev/fd/N); the script's folder, from which
// interpreters take more code, must be one others may not add to. What the program or
// interpreter is given to read or run is checked too: every file or folder that a word of an
// argument of the command line, of the "#!" line or of env names (split as a shell splits, also
// inside an option: "-I/x", "--opt=/x"), a folder that code is taken from (an include or module
// path, a working folder) as one others may not add to; and for env, as the program, in a "#!"
// line or run by env, what it runs, found on the PATH it has as env finds it. What a program or
// script goes on to read by itself (what a script names, the shell's expansions) is not.

#include <string>
#include <sys/types.h>
#include <vector>

#include "WinError.h"

// The PATH the services run with, and that env searches unless it is given another.
constexpr const char* ServicePath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

struct TCheckedProgram {
    TCheckedProgram() = default;
    ~TCheckedProgram();
    TCheckedProgram(const TCheckedProgram&) = delete;
    TCheckedProgram& operator=(const TCheckedProgram&) = delete;

    int Fd = -1;       // what runs (opened O_PATH): the program, or a script's interpreter
    int ScriptFd = -1; // the script, open for reading; -1 for a program that is no script
    // For a script: the interpreter and its argument as the script's first line names them; they
    // go before the script's name and the arguments, as the kernel puts them.
    std::vector<std::string> Interpreter;
    std::string Failure; // why it may not run, for the log, where the code alone does not say it
};

// ERROR_SUCCESS; ERROR_ACCESS_DENIED when anyone but root and Account could change what runs or
// what an argument names (a file, folder or link on the way owned by someone else, or writable
// for the group or others; a folder with the sticky bit excepted, where only an entry's owner
// may replace it, but anyone may add a missing one), when others may add files beside a script
// or a file an argument names, or to a folder code is taken from, or when the program is no
// regular file; the code of the failure when a name on the program's way is missing or a loop of
// links, or when env finds no program; ERROR_BAD_EXE_FORMAT for a script whose first line is too
// long or whose interpreter is a script itself, for env given what it is not followed in
// (options other than -i, -u, -C, -S, -v and the signal options, a text for -S with quotes,
// escapes, "$" or "#", no program), or for env run more than four times in a row. Arguments are
// the program and its arguments; paths not from "/" are taken from the working folder ("/" for
// services, or env's), so that a part naming nothing others could make passes.
DWORD CheckProgram(const std::vector<std::string>& Arguments, uid_t Account, TCheckedProgram& Checked);
