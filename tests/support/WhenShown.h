#pragma once
// For the test programs under an X server: says "ready" on standard output once every given
// form's window is on the screen and painted, so that a test or script may look at it.

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <vector>

#include "ui/Forms.h"

inline void SayReadyWhenShown(const std::vector<TCustomForm*>& Forms)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, Forms] {
        for (TCustomForm* form : Forms) {
            const QWindow* window = form->Widget()->windowHandle();
            if (!window || !window->isExposed())
                return;
        }
        timer->stop();
        for (TCustomForm* form : Forms)
            form->Widget()->repaint();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    timer->start(20);
}
