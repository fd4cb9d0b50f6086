#include "QtStart.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <filesystem>
#include <fstream>
#include <unistd.h>
#endif

#include "base/Paths.h"

namespace {

struct THeldMessage {
    QtMsgType Type;
    std::string File, Function, Category;
    int Line;
    QString Text;
};

std::vector<THeldMessage> held;
QtMessageHandler previous = nullptr;
std::string noDisplayReason;

// The platform Qt starts with: its -platform argument, else QT_QPA_PLATFORM, else "" (its default,
// the X window system).
std::string PlatformAsked(int Argc, char** Argv)
{
    for (int i = 1; i + 1 < Argc; ++i)
        if (std::strcmp(Argv[i], "-platform") == 0)
            return Argv[i + 1];
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform ? platform : "";
}

// Taken before Qt starts, which takes its own arguments out of the command line.
std::string NoDisplayReason(int Argc, char** Argv)
{
    const std::string platform = PlatformAsked(Argc, Argv);
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return "Qt's platform \"" + platform + "\" could not start";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "DISPLAY is not set";
    return "the X display \"" + std::string(display) + "\" could not be opened";
}

void PassOn()
{
    for (const THeldMessage& message : held) {
        const QMessageLogContext context(message.File.c_str(), message.Line, message.Function.c_str(),
                                         message.Category.c_str());
        previous(message.Type, context, message.Text);
    }
    held.clear();
}

void Hold(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    // Qt's last word on a platform that did not start; it aborts the program after it.
    if (Type == QtFatalMsg && Text.contains("platform plugin")) {
        std::fprintf(stderr, "%s: no display found: %s\n", ProgramName().c_str(), noDisplayReason.c_str());
        std::_Exit(1);
    }
    held.push_back({Type, Context.file ? Context.file : "", Context.function ? Context.function : "",
                    Context.category ? Context.category : "", Context.line, Text});
    if (Type == QtFatalMsg)
        PassOn();
}

#if defined(__SANITIZE_ADDRESS__)
// The name of a thread of this process: Qt names its threads (its D-Bus connection, its pool, its
// X reader); the program's own threads keep the program's name.
std::string ThreadName(const std::filesystem::path& Task)
{
    std::string name;
    std::getline(std::ifstream(Task / "comm"), name);
    return name;
}

// Qt's threads free their thread data in their own exit, after the wait that ends them (its D-Bus
// thread is ended by Qt's handler at the process's exit): the leak check at the exit of an
// AddressSanitizer build, if it came first, would find that data. Registered before Qt starts,
// this handler runs after Qt's own and before the leak check, and waits (2 s at most) until no
// thread of Qt's is left.
void WaitForQtsThreadsAtExit()
{
    const std::filesystem::path own = "/proc/self/task/" + std::to_string(getpid());
    const std::string programName = ThreadName(own);
    const auto qtThreadsLeft = [&] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
            if (task.path() != own && ThreadName(task.path()) != programName)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && qtThreadsLeft(); ++i)
        usleep(10000);
}
#endif

} // namespace

void StartQt(int Argc, char** Argv, const std::function<void()>& Make)
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool registered = std::atexit(WaitForQtsThreadsAtExit) == 0;
    (void)registered;
#endif
    noDisplayReason = NoDisplayReason(Argc, Argv);
    previous = qInstallMessageHandler(Hold);
    Make();
    qInstallMessageHandler(previous);
    PassOn();
}
