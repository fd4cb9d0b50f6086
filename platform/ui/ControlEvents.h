#pragma once
// How Qt's input events reach the controls: every control's widget is marked as its own, and
// one filter on the application turns the key, mouse, focus, hover and context-menu events of
// the marked widgets (and the widgets inside them) into the controls' events.

class QWidget;
class TControl;

// Marks Widget as Control's (from TControl::SetWidget) and watches the application's events.
void AttachControl(QWidget& Widget, TControl& Control);
// Unmarks it while the control is being freed: its events go nowhere any more.
void DetachControl(QWidget& Widget);
