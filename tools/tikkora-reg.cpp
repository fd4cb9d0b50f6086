// tikkora-reg: lists, reads, writes and deletes the keys and values of Tikkora's registry.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Usage.h"
#include "os/Registry.h"
#include "os/RegistryNames.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"

namespace {

constexpr const char* Usage = R"(Usage: tikkora-reg COMMAND KEY [OPTIONS]

Lists, reads, writes and deletes the keys and values of Tikkora's registry (the stores under
$TIKKORA_ROOT when it is set, else /var/lib/tikkora and ~/.config/tikkora).

Commands:
  list KEY                          the values and subkeys of KEY
  query KEY [-v NAME]               the value NAME of KEY, or all its values
  add KEY [-v NAME [-t TYPE] [-d DATA]]
                                    creates KEY and the keys above it; with -v writes the value
  delete KEY [-v NAME]              deletes the value NAME, or KEY with its subkeys and values

  KEY    HKLM\path, HKCU\path, HKCR\path or HKU\path (also HKEY_LOCAL_MACHINE\...,
         HKEY_CURRENT_USER\..., HKEY_CLASSES_ROOT\..., HKEY_USERS\...)
  NAME   a value name; "" names the key's default value
  TYPE   REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_NONE
  DATA   REG_DWORD: a number, decimal (-2147483648 to 4294967295) or hexadecimal after 0x
         REG_BINARY, REG_NONE: hexadecimal digits, two per byte ("0a1B" is 0A 1B)
         REG_MULTI_SZ: the texts separated by \0
         REG_SZ, REG_EXPAND_SZ: the text as it is (empty when -d is left out)

Values are printed one per line: four blanks, name, type and data separated by four blanks.
Names and texts are printed on their one line: control characters and line separators as
\xHH or \uHHHH, bytes that are not UTF-8 as \xHH, and a "\" in a value name as "\\".

Exit status: 0 done; 1 no such key or value; 2 bad command line, data or name;
3 access denied, or the change failed.
)";

// Process exit statuses; Failure carries one of these to main.
enum ExitCode { Done = 0, NotFound = 1, BadInput = 2, Refused = 3 };

// A failure with its message and exit status.
struct Failure {
    ExitCode Code;
    std::string Message;
};

// The keys are in upper case, and ParseData upper-cases the text it looks up, so type names on the
// command line are case-insensitive.
const std::map<std::string, uint32_t> TypeNames = {
    {"REG_NONE", REG_NONE},   {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
};

std::string TypeName(uint32_t Type)
{
    // Reverse lookup by linear search. A type not in the table is shown with its number, as
    // REG_UNKNOWN(7).
    for (const auto& [name, type] : TypeNames)
        if (type == Type)
            return name;
    return "REG_UNKNOWN(" + std::to_string(Type) + ")";
}

// Text as it is printed: on one line, and for names (Name) unambiguous.
std::string OneLine(const std::string& Text, bool Name)
{
    std::u32string characters;
    // Validity is decided once for the whole text. If any byte sequence is not UTF-8, every byte
    // from 0x80 up is shown as \xHH, not just the bad ones.
    const bool utf8 = DecodeUtf8(Text, characters);
    std::string shown;
    for (size_t i = 0; i < Text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Text[i]);
        // Gives 0 past the end, so the multi-byte checks below fail at the end of the text instead
        // of reading beyond it.
        const auto next = [&](size_t n) { return i + n < Text.size() ? static_cast<unsigned char>(Text[i + n]) : 0; };
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            shown += "\\x" + IntToHex(byte, 2);
        } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) { // C1 controls
            shown += "\\u00" + IntToHex(next(1), 2);
            i += 1;
        } else if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) { // line, paragraph separator
            shown += "\\u20" + IntToHex(next(2) - 0x80, 2);
            i += 2;
        } else if (byte == '\\' && Name) {
            shown += "\\\\";
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

std::string Hex(const std::string& Bytes)
{
    std::string text;
    for (unsigned char c : Bytes)
        text += IntToHex(c, 2);
    return text;
}

std::string FromHex(const std::string& Text)
{
    // An odd number of digits is rejected. Empty text gives empty data.
    if (Text.size() % 2 != 0)
        throw Failure{BadInput, "hexadecimal data needs two digits per byte: \"" + Text + "\""};
    std::string bytes;
    for (size_t i = 0; i < Text.size(); i += 2) {
        unsigned value = 0;
        // Each pair must be consumed completely as base-16 digits, so a pair such as "0g" or "-1"
        // fails.
        const auto [end, error] = std::from_chars(Text.data() + i, Text.data() + i + 2, value, 16);
        if (error != std::errc() || end != Text.data() + i + 2)
            throw Failure{BadInput, "not hexadecimal data: \"" + Text + "\""};
        bytes += static_cast<char>(value);
    }
    return bytes;
}

uint32_t ParseDword(const std::string& Text)
{
    // Text is hexadecimal only with digits after the "0x". A bare "0x" is parsed as decimal, stops
    // at the x, and is rejected.
    const bool hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
    const char* begin = Text.data() + (hex ? 2 : 0);
    const char* end = Text.data() + Text.size();
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    // The range INT32_MIN to UINT32_MAX is checked in 64 bits. Values beyond int64 fail in
    // from_chars, and a signed hexadecimal number such as "0x-1" is refused.
    if (Text.empty() || error != std::errc() || stop != end || value < INT32_MIN || value > UINT32_MAX ||
        (hex && value < 0))
        throw Failure{BadInput, "not a REG_DWORD number: \"" + Text + "\""};
    // Negative decimals wrap to 32 bits: -1 is stored as 0xFFFFFFFF.
    return static_cast<uint32_t>(value);
}

std::string MultiToText(const std::string& Data)
{
    std::string text;
    std::string rest = Data;
    // Every trailing NUL is dropped, and each inner NUL is shown as the two characters \0. So
    // "a\0b\0\0" shows as a\0b, and an empty string in the middle survives as a\0\0b.
    while (!rest.empty() && rest.back() == '\0')
        rest.pop_back();
    for (char c : rest)
        text += c == '\0' ? std::string("\\0") : std::string(1, c);
    return text;
}

std::string TextToMulti(const std::string& Text)
{
    std::string data;
    // Splits at each two-character "\0" and ends every piece with a NUL; the last piece runs to
    // the end of the text. After the final extra NUL, "a\0b" becomes a, NUL, b, NUL, NUL, and
    // empty text becomes two NULs.
    for (size_t at = 0;;) {
        const size_t separator = Text.find("\\0", at);
        data += Text.substr(at, separator - at) + '\0';
        if (separator == std::string::npos)
            break;
        at = separator + 2;
    }
    return data + '\0';
}

std::string DataText(const TRegValueData& Value)
{
    switch (Value.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return OneLine(Value.Data, false);
    case REG_DWORD:
        // A DWORD of exactly four bytes is shown as lower-case 0x hexadecimal. Any other length
        // falls back to raw hexadecimal bytes.
        if (Value.Data.size() == 4) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(FromLittleEndian(Value.Data)));
            return text;
        }
        return Hex(Value.Data);
    case REG_MULTI_SZ:
        return OneLine(MultiToText(Value.Data), false);
    default:
        return Hex(Value.Data);
    }
}

TRegValueData ParseData(const std::string& TypeText, const std::string& Data)
{
    const auto type = TypeNames.find(UpperCase(TypeText));
    if (type == TypeNames.end())
        throw Failure{BadInput, "unknown value type \"" + TypeText + "\""};
    switch (type->second) {
    case REG_DWORD:
        // Numbers are stored as four little-endian bytes.
        return {REG_DWORD, LittleEndianBytes(ParseDword(Data), 4)};
    case REG_BINARY:
    case REG_NONE:
        return {type->second, FromHex(Data)};
    case REG_MULTI_SZ:
        return {REG_MULTI_SZ, TextToMulti(Data)};
    default:
        // REG_SZ and REG_EXPAND_SZ keep the text byte for byte, with no terminator added.
        return {type->second, Data};
    }
}

struct Arguments {
    std::string Command, Key;
    // The optionals tell a missing option from an empty one, and an empty NAME names the default
    // value.
    std::optional<std::string> Name, Type, Data;
};

Arguments ParseArguments(const std::vector<std::string>& Args)
{
    if (Args.size() < 2)
        throw Failure{BadInput, "a command and a key are needed (see --help)"};
    Arguments result{Args[0], Args[1], {}, {}, {}};
    // Options come in pairs after the command and the key. A repeated option replaces the earlier
    // value.
    for (size_t i = 2; i < Args.size(); i += 2) {
        std::optional<std::string>* option = Args[i] == "-v" ? &result.Name
                                           : Args[i] == "-t" ? &result.Type
                                           : Args[i] == "-d" ? &result.Data
                                                             : nullptr;
        if (!option)
            throw Failure{BadInput, "unknown option \"" + Args[i] + "\""};
        if (i + 1 >= Args.size())
            throw Failure{BadInput, "option " + Args[i] + " needs an argument"};
        *option = Args[i + 1];
    }
    const bool writes = result.Command == "add";
    // -t and -d are refused unless the command is add with -v.
    if ((result.Type || result.Data) && !(writes && result.Name))
        throw Failure{BadInput, "-t and -d belong to add with -v"};
    return result;
}

struct RootName {
    HKEY Root;
    const char* Short;
    const char* Long;
};
const RootName RootNames[] = {{HKEY_LOCAL_MACHINE, "HKLM", "HKEY_LOCAL_MACHINE"},
                              {HKEY_CURRENT_USER, "HKCU", "HKEY_CURRENT_USER"},
                              {HKEY_CLASSES_ROOT, "HKCR", "HKEY_CLASSES_ROOT"},
                              {HKEY_USERS, "HKU", "HKEY_USERS"}};

// Splits "HKLM\path" into its root and the path below it.
std::pair<const RootName*, std::string> ParseKey(const std::string& Key)
{
    const size_t slash = Key.find('\\');
    // The root part is upper-cased, so its case does not matter. The path keeps its leading
    // backslash, and a key with no backslash names the root itself, with an empty path.
    const std::string hive = UpperCase(Key.substr(0, slash));
    const std::string path = slash == std::string::npos ? "" : Key.substr(slash);
    for (const RootName& root : RootNames)
        if (hive == root.Short || hive == root.Long)
            return {&root, path};
    throw Failure{BadInput, "unknown root key \"" + Key.substr(0, slash) + "\" (HKLM, HKCU, HKCR or HKU)"};
}

std::string ValueLine(const std::string& Name, const TRegValueData& Value)
{
    // An empty name is shown as (Default); other names are escaped as names, so backslashes are
    // doubled.
    return "    " + (Name.empty() ? std::string("(Default)") : OneLine(Name, true)) + "    " + TypeName(Value.Type) +
           "    " + DataText(Value);
}

// Why KEY could not be opened, as LastError tells it.
Failure OpenFailure(DWORD Error, const std::string& Title, const std::string& ForWhat)
{
    // Maps the registry's last error to an exit status and message. ForWhat is only added in the
    // default case.
    switch (Error) {
    case ERROR_ACCESS_DENIED:
        return {Refused, "access denied: " + Title};
    case ERROR_INVALID_PARAMETER:
        return {BadInput, "invalid key name in " + Title + " (control characters, or more than " +
                              std::to_string(MaxKeyNameLength) + " characters)"};
    case ERROR_FILE_NOT_FOUND:
        return {NotFound, "cannot open " + Title};
    default:
        return {Refused, "cannot open " + Title + ForWhat};
    }
}

class Tool {
public:
    explicit Tool(const Arguments& Args) : args_(Args)
    {
        const auto [root, path] = ParseKey(Args.Key);
        reg_.SetRootKey(root->Root);
        path_ = "\\" + path;
        // The title is the long root name and the path joined again from its parts. A key naming
        // only the root gives just the long name.
        title_ = std::string(root->Long) +
                 (SplitKeyPath(path).empty() ? "" : "\\" + OneLine(JoinKeyPath(SplitKeyPath(path)), false));
    }

    void Run()
    {
        if (args_.Command == "list")
            List(true);
        else if (args_.Command == "query")
            List(false);
        else if (args_.Command == "add")
            Add();
        else if (args_.Command == "delete")
            Delete();
        else
            throw Failure{BadInput, "unknown command \"" + args_.Command + "\""};
    }

private:
    void List(bool WithSubKeys)
    {
        if (!reg_.OpenKeyReadOnly(path_))
            throw OpenFailure(reg_.LastError(), title_, "");
        // With -v only that value is read, otherwise all of them. Every line is built before
        // anything is printed, so a missing value prints nothing and gives status 1.
        std::vector<std::string> names = args_.Name ? std::vector<std::string>{*args_.Name} : reg_.GetValueNames();
        std::string lines = title_ + "\n";
        for (const std::string& name : names) {
            TRegValueData value;
            if (!reg_.ReadRawValue(name, value))
                throw Failure{NotFound, "no value \"" + OneLine(name, true) + "\" in " + title_};
            lines += ValueLine(name, value) + "\n";
        }
        std::cout << lines;
        if (!WithSubKeys)
            return;
        const std::vector<std::string> subKeys = reg_.GetKeyNames();
        // The subkeys follow after one blank line, and only when there are any.
        if (!subKeys.empty())
            std::cout << "\n";
        for (const std::string& name : subKeys)
            std::cout << title_ << "\\" << OneLine(name, true) << "\n";
    }

    void Add()
    {
        std::optional<TRegValueData> value;
        // The name and data are checked before the key is opened, so bad input leaves the registry
        // unchanged and creates no key.
        if (args_.Name && !ValidValueName(*args_.Name))
            throw Failure{BadInput, "invalid value name (more than " + std::to_string(MaxValueNameLength) +
                                        " characters, or not UTF-8)"};
        if (args_.Name)
            value = ParseData(args_.Type.value_or("REG_SZ"), args_.Data.value_or(""));
        // Opening with true creates the key and the keys above it. Without -v, creating it is all
        // that add does.
        if (!reg_.OpenKey(path_, true))
            throw OpenFailure(reg_.LastError(), title_, " for writing");
        if (value)
            reg_.WriteRawValue(*args_.Name, *value);
    }

    void Delete()
    {
        // Opening read-only first lets a missing key give status 1 rather than being reported as a
        // refused write.
        if (!reg_.OpenKeyReadOnly(path_))
            throw OpenFailure(reg_.LastError(), title_, "");
        if (!args_.Name) {
            // Without -v the whole key goes, with its subkeys and values.
            if (!reg_.DeleteKey(path_))
                throw OpenFailure(reg_.LastError(), title_, " to delete it");
            return;
        }
        // The value's existence is checked before the key is reopened for writing, so a missing
        // value gives status 1, not 3.
        if (!reg_.ValueExists(*args_.Name))
            throw Failure{NotFound, "no value \"" + OneLine(*args_.Name, true) + "\" in " + title_};
        if (!reg_.OpenKey(path_, false))
            throw OpenFailure(reg_.LastError(), title_, " for writing");
        if (!reg_.DeleteValue(*args_.Name))
            throw Failure{Refused, "cannot delete the value \"" + OneLine(*args_.Name, true) + "\""};
    }

    Arguments args_;
    TRegistry reg_;
    std::string path_, title_;
};

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return Done;
    // The program name is left out, so args[0] is the command and args[1] the key.
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        Tool(ParseArguments(args)).Run();
        return Done;
    } catch (const Failure& failure) {
        std::cerr << "tikkora-reg: " << failure.Message << "\n";
        return failure.Code;
    } catch (const Exception& error) {
        std::cerr << "tikkora-reg: " << error.Message() << "\n";
        return Refused;
    }
}
