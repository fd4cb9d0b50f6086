#pragma once
// The words of a service's command line as the programs that read them take them, without
// touching any file: what an argument may name as a file or folder (as a shell splits it, also
// inside an option), and what env is given.

#include <cstddef>
#include <string>
#include <vector>

// The pieces of Text between Separators, empty ones too: each starts one past the end of the one
// before.
std::vector<std::string> Split(const std::string& Text, const char* Separators);
// The pieces of Text between Separators, empty ones left out.
std::vector<std::string> Pieces(const std::string& Text, const char* Separators);

// A file or folder that an argument may name, and whether code may be taken from it as a folder
// (a module or include path, a working folder) rather than data.
struct TNamed {
    std::string Path;
    bool CodeFolder;
    size_t Argument; // the argument that names it
};

// What Arguments may name: each argument as it stands, the words a shell makes of it, and its pieces between blanks, the shell's operators, "$", braces and quotes, as
// it may be code of another language whose quotes a shell would pair otherwise ("'it\'s', '/x/y'").
// Whether a word names a folder of code goes by the word before it.
std::vector<TNamed> NamedPaths(const std::vector<std::string>& Arguments);

// Whether Program is env, by its file name.
bool IsEnv(const std::string& Program);

// What env is given, as env takes it: options, then variables (NAME=VALUE), then the program to
// run and its arguments.
struct TEnvCall {
    std::string Folder; // the working folder -C gives; empty: unchanged
    std::string Path;   // where env looks for a program without a "/": the PATH it had, unless changed
    std::vector<std::string> Variables;
    std::vector<std::string> Command; // the program and its arguments
};

// Arguments as env takes them, into Call, whose Path is the PATH env has. False, with the argument
// in NotFollowed, for what env would do more with than -i, -u, -C, -S, -v, the signal options (long
// forms spelt out in full) and "-": other options, and a text for -S with escapes, quotes,
// variables or comments.
bool ParseEnv(const std::vector<std::string>& Arguments, TEnvCall& Call, std::string& NotFollowed);
