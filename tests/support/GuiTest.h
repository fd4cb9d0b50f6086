#pragma once
// Tests that make forms and controls: Qt's application object on the offscreen platform
// (made once per process, before the first such test) and a fresh GUI application per test. A
// look-up of a message key that the form's table lacks fails the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/Forms.h"

class GuiTest : public testing::Test {
protected:
    GuiTest();
    ~GuiTest() override;

    std::unique_ptr<TGuiApplication> App;
};

// How long a test waits for a window to become active: a loaded machine activates it late, and
// only a window that is never activated takes this long.
constexpr int ActivationWaitMs = 30000;

// The colour of one pixel of an image as the class library writes colours.
TColor PixelColor(const QImage& Image, int X, int Y);

// The tool tip that a help event at At (in Widget's coordinates) shows, as rich text; "" when it
// shows none.
std::string ToolTipAt(QWidget* Widget, const QPoint& At);

// Rectangles and points in test messages.
void PrintTo(const TRect& Rect, std::ostream* Out);
void PrintTo(const TPoint& Point, std::ostream* Out);

// Runs Act once with the modal window (a modal form, a message box) as soon as one is shown:
// the way a test answers what a modal loop waits for.
void WhenModalShown(std::function<void(QWidget* Modal)> Act);
// The same for the modal window of Form, where another modal window shows before it.
void WhenModalShown(TCustomForm* Form, std::function<void(QWidget* Modal)> Act);
