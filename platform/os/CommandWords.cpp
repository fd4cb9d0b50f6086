#include "CommandWords.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

bool IsShortOption(const std::string& Word)
{
    return Word.size() > 1 && Word[0] == '-' && Word[1] != '-';
}

// NAME=VALUE, as env and the shell set a variable.
bool IsAssignment(const std::string& Word)
{
    const size_t equals = Word.find('=');
    if (equals == 0 || equals == std::string::npos || std::isdigit(static_cast<unsigned char>(Word[0])))
        return false;
    return std::all_of(Word.begin(), Word.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Whether a folder named right after Word is one code is taken from: Word is an option with one
// dash, as interpreters take an include folder ("perl -I /x") and env a working folder ("-C /x"),
// or the shell's change of working folder.
bool NamesCodeFolder(const std::string& Word)
{
    return IsShortOption(Word) || Word == "cd" || Word == "pushd";
}

bool IsOneOf(const char* Characters, char C)
{
    return std::string_view(Characters).find(C) != std::string_view::npos;
}

// The words the shell makes of Text, as its quotes, escapes and operators make them: Text split
// at blanks and at the operators (";", "&", "|", "(", ")", "<", ">", a new line, and backquotes,
// which start and end a command) outside quotes, with the quotes and the backslashes that escape
// taken out: "/x/'a b'", "/x/a\ b" and "/x/a' 'b" are all "/x/a b". Inside double quotes a
// backslash escapes only "$", "`", '"', "\" and a new line, as in the shell. Empty words are left out.
std::vector<std::string> ShellWords(const std::string& Text)
{
    std::vector<std::string> words;
    std::string word;
    char quote = 0; // the quote that is open: ', " or none
    const auto end = [&] {
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    for (size_t at = 0; at < Text.size(); ++at) {
        const char c = Text[at];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && at + 1 < Text.size()) {
            const char next = Text[++at];
            if (quote == '"' && !IsOneOf("$`\"\\\n", next))
                word += c;
            if (next != '\n') // a line continued
                word += next;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (IsOneOf(" \t\n;&|()<>`", c)) {
            end();
        } else {
            word += c;
        }
    }
    end();
    return words;
}

// Word and what in it may name a file or folder: its pieces between "=", ":" and ","
// ("--config=/x", "PYTHONPATH=/x:/y"), and of each of these what follows a leading "@" (a file of
// arguments) or the letter of an option with one dash ("-I/x", "-Ilib"; with letters run
// together, "-wI/x", also the part from its first "/"). Code is taken from a folder named by Word
// when Word follows a word that says so (NamesCodeFolder), and from one named by a part glued to
// an option with one dash ("-I/x", "-Mlib=/x"), by a variable's value (NAME=/x) or in a list of
// paths (/x:/y); a folder that a long option names ("--tmp=/tmp") or that is named otherwise is
// taken for data.
void AddNamedPaths(const std::string& Word, bool AfterCodeOption, size_t Argument, std::vector<TNamed>& Named)
{
    const auto add = [&](const std::string& Part, bool Code) {
        Named.push_back({Part, Code, Argument});
        if (Part.size() > 1 && Part.front() == '@') {
            Named.push_back({Part.substr(1), Code, Argument});
        } else if (Part.size() > 2 && IsShortOption(Part)) {
            Named.push_back({Part.substr(2), true, Argument});
            if (const size_t slash = Part.find('/'); slash != std::string::npos && slash > 2)
                Named.push_back({Part.substr(slash), true, Argument});
        }
    };
    if (Word.empty())
        return;
    add(Word, AfterCodeOption);
    std::string before; // the piece before
    size_t at = 0;      // where the piece starts
    for (const std::string& piece : Split(Word, "=:,")) {
        const size_t end = at + piece.size();
        if (!piece.empty() && piece.size() < Word.size()) {
            const bool value = at > 0 && Word[at - 1] == '=' &&
                               (IsShortOption(before) || (at == before.size() + 1 && IsAssignment(Word)));
            const bool listed = (at > 0 && Word[at - 1] == ':') || (end < Word.size() && Word[end] == ':');
            add(piece, value || listed);
        }
        before = piece;
        at = end + 1;
    }
}

// Where env looks for a program when it has no PATH, as the C library does.
constexpr const char* DefaultPath = "/bin:/usr/bin";

// env's options that it is followed in, by their long names: their letters (none for the signal
// options, which change nothing checked here).
constexpr std::pair<const char*, const char*> EnvOptions[] = {
    {"ignore-environment", "i"}, {"debug", "v"},         {"unset", "u"},          {"chdir", "C"},
    {"split-string", "S"},       {"default-signal", ""}, {"ignore-signal", ""}, {"block-signal", ""},
};

} // namespace

// The pieces of Text between Separators, empty ones too: each starts one past the end of the one before.
std::vector<std::string> Split(const std::string& Text, const char* Separators)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at <= Text.size();) {
        const size_t end = std::min(Text.find_first_of(Separators, at), Text.size());
        pieces.push_back(Text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// The pieces of Text between Separators, empty ones left out.
std::vector<std::string> Pieces(const std::string& Text, const char* Separators)
{
    std::vector<std::string> pieces = Split(Text, Separators);
    std::erase(pieces, "");
    return pieces;
}

// What Arguments may name (AddNamedPaths): each argument as it stands, the words a shell makes of
// it (ShellWords), and its pieces between blanks, the shell's operators, "$", braces and quotes, as
// it may be code of another language whose quotes a shell would pair otherwise ("'it\'s', '/x/y'").
// Whether a word names a folder of code goes by the word before it.
std::vector<TNamed> NamedPaths(const std::vector<std::string>& Arguments)
{
    std::vector<TNamed> named;
    std::string previous; // the word before
    for (size_t index = 0; index < Arguments.size(); ++index) {
        const std::string& argument = Arguments[index];
        const std::string before = previous;
        const auto add = [&](const std::string& Word) {
            AddNamedPaths(Word, NamesCodeFolder(previous), index, named);
            previous = Word;
        };
        AddNamedPaths(argument, NamesCodeFolder(before), index, named);
        for (const std::string& piece : Pieces(argument, " \t\n\r\v\f;&|()<>`${}'\""))
            add(piece);
        previous = before;
        for (const std::string& word : ShellWords(argument))
            add(word);
    }
    return named;
}

bool IsEnv(const std::string& Program)
{
    return Program.substr(Program.rfind('/') + 1) == "env";
}

// Arguments as env takes them, into Call, whose Path is the PATH env has. False, with the argument
// in NotFollowed, for what env would do more with than -i, -u, -C, -S, -v, the signal options (long
// forms spelt out in full) and "-": other options, and a text for -S with escapes, quotes,
// variables or comments.
bool ParseEnv(const std::vector<std::string>& Arguments, TEnvCall& Call, std::string& NotFollowed)
{
    std::deque<std::string> left(Arguments.begin(), Arguments.end());
    while (!left.empty() && left.front().size() > 1 && left.front().front() == '-') {
        const std::string option = left.front();
        left.pop_front();
        if (option == "--")
            break;
        NotFollowed = option;
        // The option's letters, and a value given with it.
        std::string letters, value;
        bool glued = false;
        if (option[1] == '-') {
            const size_t equals = option.find('=');
            const std::string name = option.substr(2, equals == std::string::npos ? equals : equals - 2);
            const auto known = std::find_if(std::begin(EnvOptions), std::end(EnvOptions),
                                            [&name](const auto& Known) { return name == Known.first; });
            if (known == std::end(EnvOptions))
                return false;
            letters = known->second;
            glued = equals != std::string::npos;
            value = glued ? option.substr(equals + 1) : "";
        } else {
            // Letters run together; one that takes a value takes the rest.
            const size_t takes = option.find_first_of("uCS", 1);
            letters = option.substr(1, takes);
            glued = takes != std::string::npos && takes + 1 < option.size();
            value = glued ? option.substr(takes + 1) : "";
        }
        const char last = letters.empty() ? 0 : letters.back();
        const bool takesValue = last == 'u' || last == 'C' || last == 'S';
        if (letters.find_first_not_of("ivuCS") != std::string::npos || (glued && !takesValue && !letters.empty()))
            return false;
        if (takesValue && !glued) {
            if (left.empty())
                return false;
            value = left.front();
            left.pop_front();
        }
        if (letters.find('i') != std::string::npos || (last == 'u' && value == "PATH"))
            Call.Path = DefaultPath;
        if (last == 'C') {
            Call.Folder = value;
        } else if (last == 'S') {
            if (value.find_first_of("\\'\"$#") != std::string::npos) {
                NotFollowed = value;
                return false;
            }
            const std::vector<std::string> words = Pieces(value, " \t\n\v\f\r");
            left.insert(left.begin(), words.begin(), words.end());
        }
    }
    NotFollowed.clear();
    if (!left.empty() && left.front() == "-") { // as -i
        left.pop_front();
        Call.Path = DefaultPath;
    }
    for (; !left.empty() && left.front().find('=') != std::string::npos; left.pop_front()) {
        if (left.front().rfind("PATH=", 0) == 0)
            Call.Path = left.front().substr(5);
        Call.Variables.push_back(left.front());
    }
    Call.Command.assign(left.begin(), left.end());
    return true;
}
