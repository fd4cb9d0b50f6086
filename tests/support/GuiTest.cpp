#include "GuiTest.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <cstdlib>

#include "components/Astringtable.h"
#include "rtl/Messages.h"

namespace {

int argc = 1;
char program[] = "tikkora-test";
char* argv[] = {program, nullptr};

void MakeQtApplication()
{
    if (QApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TGuiApplication::MakeQtApplication(argc, argv); // lives as long as the process
}

} // namespace

GuiTest::GuiTest()
{
    MakeQtApplication();
    App = std::make_unique<TGuiApplication>(nullptr, argc, argv);
    SetMissingMessageHandler([](const std::string& Key) { ADD_FAILURE() << "no message text for " << Key; });
}

GuiTest::~GuiTest()
{
    SetMissingMessageHandler(nullptr);
    App.reset();
    // A quit the test left in the thread's queue must not end the next test's loop.
    TMessageQueue::ForCurrentThread()->RunFor(0);
}

void WhenModalShown(std::function<void(QWidget* Modal)> Act) { WhenModalShown(nullptr, std::move(Act)); }

void WhenModalShown(TCustomForm* Form, std::function<void(QWidget* Modal)> Act)
{
    // Gives up after 10 s, so that a test whose modal window never came leaves nothing behind.
    auto* timer = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(2000);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, Form, Act] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal->isVisible() && (!Form || modal == Form->Widget()->window());
        if (!shown && --*tries > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (shown)
            Act(modal);
        else
            ADD_FAILURE() << "no modal window showed within 10 s";
    });
    timer->start(5);
}

TColor PixelColor(const QImage& Image, int X, int Y) { return QColorToColor(Image.pixelColor(X, Y)); }

std::string ToolTipAt(QWidget* Widget, const QPoint& At)
{
    QToolTip::hideText(); // it goes a moment later
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QToolTip::isVisible() && std::chrono::steady_clock::now() < end)
        QTest::qWait(10);
    QHelpEvent help(QEvent::ToolTip, At, Widget->mapToGlobal(At));
    QApplication::sendEvent(Widget, &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

void PrintTo(const TRect& Rect, std::ostream* Out)
{
    *Out << "(" << Rect.Left << ", " << Rect.Top << ", " << Rect.Right << ", " << Rect.Bottom << ")";
}

void PrintTo(const TPoint& Point, std::ostream* Out) { *Out << "(" << Point.X << ", " << Point.Y << ")"; }

// Fontconfig keeps a cache it never frees (a known leak of the library, not of ours).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
