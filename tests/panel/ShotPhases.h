#pragma once
// What the screenshot programs of the panel share: they go through their phases one line of
// standard input at a time and name each phase on standard output, with the id of a window, once
// it shows, for a script that photographs it.

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "ui/Forms.h"

// Says Phase and the id of Window (none: the window in front, the modal one, else the active one),
// followed by Detail, once it has painted what the last step changed.
inline void Say(const char* Phase, const std::string& Detail = "", QWidget* Window = nullptr)
{
    QTimer::singleShot(300, [Phase, Detail, Window] {
        const QWidget* shown = Window ? Window : QApplication::activeModalWidget();
        if (!shown)
            shown = QApplication::activeWindow();
        std::printf("%s %llu%s\n", Phase, shown ? static_cast<unsigned long long>(shown->winId()) : 0ULL,
                    Detail.c_str());
        std::fflush(stdout);
    });
}

// Runs Then once Ready holds, looking every 100 ms.
inline void When(const std::function<bool()>& Ready, const std::function<void()>& Then)
{
    if (!Ready())
        return QTimer::singleShot(100, [Ready, Then] { When(Ready, Then); });
    Then();
}

// Runs the first phase at once and each next one at a line of standard input; the line after the
// last (or the input's end) ends the application's loop, which this runs.
inline void RunPhases(TGuiApplication& App, const std::vector<std::function<void()>>& Phases)
{
    size_t next = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0 || next == Phases.size()) {
            input.setEnabled(false);
            App.Terminate();
            return;
        }
        Phases[next++]();
    });
    if (!Phases.empty())
        Phases[next++]();
    App.Run();
}
