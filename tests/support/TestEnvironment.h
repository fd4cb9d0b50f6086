#pragma once
// What every test process gets before its first test: the simulated clock, a state folder of its
// own (TIKKORA_ROOT) and a run-time folder in it (XDG_RUNTIME_DIR), removed when the process ends.

#include <cstddef>
#include <string>

// The process's state folder.
const std::string& TestStateRoot();
// A fresh, empty folder below the state folder.
std::string MakeTestFolder(const std::string& Name);
// Moves TIKKORA_ROOT to a fresh folder, so that each test has stores of its own also when one
// process runs them all.
void UseFreshStateFolder();
// The build folder (where the programs and tools are).
std::string BuildDir();
// A tool of the build (tools/), by name.
std::string ToolPath(const std::string& Name);
// The whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::string& Path);
// How often Part occurs in Text (a line in a log, say).
size_t Occurrences(const std::string& Text, const std::string& Part);

// Sets an environment variable (or removes it, for a null value) for the life of the object;
// the time zone follows TZ at once.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const char* Value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The time settings a program takes from its user's locale at its start (LongTimeFormat,
// TimeAMString, TimePMString) set while the object lives.
class ScopedLocaleTime {
public:
    ScopedLocaleTime(const char* Picture, const char* Am, const char* Pm);
    ~ScopedLocaleTime();
    ScopedLocaleTime(const ScopedLocaleTime&) = delete;
    ScopedLocaleTime& operator=(const ScopedLocaleTime&) = delete;

private:
    std::string picture_, am_, pm_;
};

// The calling thread runs as the user nobody while the object lives; the process's other threads
// keep their identity (a thread's own credentials, as the kernel keeps them). Nobody gets a
// run-time folder of its own meanwhile (XDG_RUNTIME_DIR): else what it makes there, a panel's
// single-instance marker say, goes to a folder that every process of nobody's on the machine
// shares.
class AsNobody {
public:
    AsNobody();
    ~AsNobody();
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    ScopedEnv runtime_;
};
