#pragma once
// For the test programs under an X server: says "ready" on standard output once every given
// form's (or other top-level widget's) window is on the screen and painted, so that a test or
// script may look at it.

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <vector>

#include "ui/Forms.h"

inline void SayReadyWhenShown(const std::vector<QWidget*>& Windows)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, Windows] {
        for (QWidget* widget : Windows) {
            const QWindow* window = widget->windowHandle();
            if (!window || !window->isExposed())
                return;
        }
        timer->stop();
        for (QWidget* widget : Windows)
            widget->repaint();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    timer->start(20);
}

inline void SayReadyWhenShown(const std::vector<TCustomForm*>& Forms)
{
    std::vector<QWidget*> windows;
    for (TCustomForm* form : Forms)
        windows.push_back(form->Widget());
    SayReadyWhenShown(windows);
}
