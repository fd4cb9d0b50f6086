#include "QtStart.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

} // namespace

void StartQt(int Argc, char** Argv, const std::function<void()>& Make)
{
    noDisplayReason = NoDisplayReason(Argc, Argv);
    previous = qInstallMessageHandler(Hold);
    Make();
    qInstallMessageHandler(previous);
    PassOn();
}
