// tikkora-winmsg: window messages between processes from the command line, for people and tests.
//
//   tikkora-winmsg listen CLASS [--title TITLE] [--count N]
//       registers a window of CLASS and prints each message it gets, a sync report decoded field by
//       field, until WM_QUIT, N messages, or SIGINT/SIGTERM
//   tikkora-winmsg find [CLASS] [--title TITLE]
//       lists the windows found: class, title, process id, endpoint (tab-separated)
//   tikkora-winmsg post CLASS MESSAGE [WPARAM [LPARAM]]
//       posts MESSAGE (a number, WM_QUIT or WM_ACTIVATE) to every window of CLASS
//   tikkora-winmsg copydata CLASS FILE [DWDATA]
//       sends the bytes of FILE ("-": standard input) as copy-data to every window of CLASS
//
// Sending prints how many windows took the message; the exit status is 0 when at least one did,
// 1 when none did, 2 on a usage error.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Usage.h"
#include "os/WindowMessages.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Messages.h"
#include "settings/SyncReport.h"

namespace {

const char* UsageText =
    "usage: tikkora-winmsg listen CLASS [--title TITLE] [--count N]\n"
    "       tikkora-winmsg find [CLASS] [--title TITLE]\n"
    "       tikkora-winmsg post CLASS MESSAGE [WPARAM [LPARAM]]\n"
    "       tikkora-winmsg copydata CLASS FILE [DWDATA]\n"
    "Plays either side of the window messages between Tikkora's programs:\n"
    "  listen    registers a window of CLASS and prints each message it gets (a sync report field\n"
    "            by field) until WM_QUIT, N messages (--count), or SIGINT or SIGTERM\n"
    "  find      lists the windows found: class, title, process id, endpoint\n"
    "  post      posts MESSAGE (a number, WM_QUIT or WM_ACTIVATE) to every window of CLASS\n"
    "  copydata  sends the bytes of FILE (\"-\": standard input) as copy-data to every window of CLASS\n"
    "  --title   listen: the title of the window; find: only the windows of this title\n"
    "Exit status: 0 when done (post, copydata: when at least one window took it), 1 when no\n"
    "window took it or a message could not be sent, 2 on a usage error.\n";

int Usage()
{
    std::cerr << UsageText;
    return 2;
}

// A text field up to its first zero byte, control bytes and backslashes written as \xNN.
std::string Field(const char* Text, size_t Size)
{
    std::string shown;
    for (size_t i = 0; i < Size && Text[i] != 0; ++i) {
        const auto c = static_cast<unsigned char>(Text[i]);
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void PrintReport(const COPYDATASTRUCT& Data)
{
    std::cout << "WM_COPYDATA dwData=" << Data.dwData << " cbData=" << Data.cbData << "\n";
    TATikkoraSyncReport report;
    std::memcpy(&report, Data.lpData, sizeof report);
    // A sender may put anything there; what is no date is shown as the number it is.
    const bool date = IsValidDateTime(report.DateTime);
    char number[32];
    std::snprintf(number, sizeof number, date ? "%.10f" : "%g", report.DateTime);
    std::cout << "DateTime: " << number << " ("
              << (date ? FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", report.DateTime) : "no date") << ")\n"
              << "HostName: " << Field(report.HostName, sizeof report.HostName) << "\n"
              << "HostAddr: " << Field(report.HostAddr, sizeof report.HostAddr) << "\n"
              << "Mode: " << report.Mode << "\n"
              << "ErrorCode: " << report.ErrorCode << "\n"
              << "ErrorText: " << Field(report.ErrorText, sizeof report.ErrorText) << std::endl;
}

// Options "--name value" after the positional arguments.
bool SplitOptions(const std::vector<std::string>& Arguments, std::vector<std::string>& Positional,
                  std::map<std::string, std::string>& Options)
{
    for (size_t i = 0; i < Arguments.size(); ++i) {
        if (Arguments[i].rfind("--", 0) != 0) {
            Positional.push_back(Arguments[i]);
            continue;
        }
        if (i + 1 == Arguments.size())
            return false;
        Options[Arguments[i].substr(2)] = Arguments[i + 1];
        ++i;
    }
    return true;
}

std::optional<uint64_t> Number(const std::string& Text)
{
    try {
        size_t used = 0;
        const auto value = std::stoull(Text, &used, 0);
        if (used == Text.size())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

int Listen(const std::string& ClassName, const std::string& Title, long Count)
{
    // SIGINT and SIGTERM end the loop like WM_QUIT, so the endpoint is removed on the way out.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const auto queue = TMessageQueue::ForCurrentThread();

    long received = 0;
    TMessageWindow window(ClassName, Title, [&](TMessage& Message) {
        if (Message.Msg == WM_COPYDATA)
            PrintReport(*reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam));
        else
            std::cout << "message " << Message.Msg << " wParam=" << Message.WParam << " lParam=" << Message.LParam
                      << std::endl;
        if (Count > 0 && ++received == Count)
            PostQuitMessage(0);
    }, sizeof(TATikkoraSyncReport));
    std::thread([signals, queue] {
        int signal = 0;
        sigwait(&signals, &signal);
        queue->PostQuit(0);
    }).detach();
    std::cout << "listening as " << ClassName << " at " << window.Path() << std::endl;
    queue->Run();
    std::cout << "WM_QUIT" << std::endl;
    return 0;
}

int Find(const std::vector<std::string>& Positional, const std::map<std::string, std::string>& Options)
{
    std::optional<std::string> title;
    if (const auto it = Options.find("title"); it != Options.end())
        title = it->second;
    for (const auto& window : FindWindows(Positional.empty() ? "" : Positional[0], title))
        std::cout << window.ClassName << "\t" << window.Title << "\t" << window.ProcessId << "\t" << window.Path
                  << "\n";
    return 0;
}

int Taken(int Count)
{
    std::cout << Count << (Count == 1 ? " window took it" : " windows took it") << std::endl;
    return Count > 0 ? 0 : 1;
}

int Post(const std::vector<std::string>& Positional)
{
    static const std::map<std::string, UINT> names = {{"WM_QUIT", WM_QUIT}, {"WM_ACTIVATE", WM_ACTIVATE}};
    if (Positional.size() < 2 || Positional.size() > 4)
        return Usage();
    const auto name = names.find(Positional[1]);
    const auto msg = name != names.end() ? std::optional<uint64_t>(name->second) : Number(Positional[1]);
    const auto wParam = Positional.size() > 2 ? Number(Positional[2]) : std::optional<uint64_t>(0);
    const auto lParam = Positional.size() > 3 ? Number(Positional[3]) : std::optional<uint64_t>(0);
    if (!msg || *msg > UINT32_MAX || !wParam || !lParam)
        return Usage();
    return Taken(PostMessageToClass(Positional[0], static_cast<UINT>(*msg), static_cast<WPARAM>(*wParam),
                                    static_cast<LPARAM>(*lParam)));
}

int CopyData(const std::vector<std::string>& Positional)
{
    if (Positional.size() < 2 || Positional.size() > 3)
        return Usage();
    const auto dwData = Positional.size() > 2 ? Number(Positional[2]) : std::optional<uint64_t>(0);
    if (!dwData)
        return Usage();
    std::string data;
    if (Positional[1] == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream file(Positional[1], std::ios::binary);
        if (!file) {
            std::cerr << "tikkora-winmsg: cannot read " << Positional[1] << "\n";
            return 2;
        }
        data.assign(std::istreambuf_iterator<char>(file), {});
    }
    return Taken(SendCopyDataToClass(Positional[0], static_cast<ULONG_PTR>(*dwData),
                                     {reinterpret_cast<const uint8_t*>(data.data()), data.size()}));
}

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, UsageText))
        return 0;
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    if (!SplitOptions({argv + 2, argv + argc}, positional, options))
        return Usage();
    try {
        if (command == "listen" && positional.size() == 1) {
            const auto count = options.count("count") ? Number(options["count"]) : std::optional<uint64_t>(0);
            if (!count)
                return Usage();
            return Listen(positional[0], options["title"], static_cast<long>(*count));
        }
        if (command == "find" && positional.size() <= 1)
            return Find(positional, options);
        if (command == "post")
            return Post(positional);
        if (command == "copydata")
            return CopyData(positional);
    } catch (const Exception& e) {
        std::cerr << "tikkora-winmsg: " << e.Message() << "\n";
        return 1;
    }
    return Usage();
}
