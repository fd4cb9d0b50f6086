#pragma once
// The program a service runs, taken as the kernel would take it and checked on the way: its
// path is walked from "/" one name at a time, and every folder, symbolic link and the file itself
// is opened and checked as it is met (a link's target is walked the same way, from the link's
// folder), so that nothing anyone but root and the service's account may change decides what
// runs. The program then runs through the descriptor that was checked, never by its path again.
// A script's interpreter ("#!") is walked and checked the same way and runs by its descriptor,
// with the checked script handed to it open (as /dev/fd/N). What the program or interpreter is
// given to read or run is checked too: every file or folder that an argument of the command
// line, of the "#!" line or of env names, also inside an option ("-I/x", "--opt=/x"), and for
// "#!/usr/bin/env NAME" every NAME on the services' PATH and the PATH's folders. What a program
// or script goes on to read by itself (the code given to "sh -c", what a script names) is not.

#include <string>
#include <sys/types.h>
#include <vector>

#include "WinError.h"

// The PATH the services run with, and that env searches.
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
// may replace it, but anyone may add a missing one) or when the program is no regular file; the
// code of the failure when a name on the program's way is missing or a loop of links;
// ERROR_BAD_EXE_FORMAT for a script whose first line is too long, whose interpreter (or what env
// runs) is a script itself, or that gives env more than a program and its arguments (options,
// variables, quotes). Arguments are the program and its arguments; the program, and every part
// of an argument that may be a path (the argument, its pieces between blanks, "=", ":" and ",",
// and what follows a leading "@" or an option's letter), are taken as paths from "/", the
// services' working folder, so that a part naming nothing others could make passes.
DWORD CheckProgram(const std::vector<std::string>& Arguments, uid_t Account, TCheckedProgram& Checked);
