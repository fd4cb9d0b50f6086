#include "ControlEvents.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <cctype>

#include "Controls.h"
#include "Forms.h"
#include "Guard.h"

namespace {

const char* const controlProperty = "tikkoraControl";

TPopupMenuHook popupMenuHook;

} // namespace

// The application's event filter. Only events the window system delivered are turned into
// control events (Qt passes an event a widget left on to its parent as a copy that is not
// spontaneous), so each key or click reaches one control, the deepest.
class TControlEvents : public QObject {
public:
    using QObject::QObject;

    // Installs the filter on the running application once.
    static void Watch()
    {
        static QPointer<TControlEvents> filter;
        if (filter || !QCoreApplication::instance())
            return;
        filter = new TControlEvents(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }

    bool eventFilter(QObject* Object, QEvent* Event) override
    {
        bool used = false;
        Guarded([&] { used = Filter(Object, Event); });
        return used;
    }

private:
    static bool Filter(QObject* Object, QEvent* Event)
    {
        if (!Object->isWidgetType())
            return false;
        auto& widget = *static_cast<QWidget*>(Object);
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return Event->spontaneous() && Key(widget, *static_cast<QKeyEvent*>(Event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return Event->spontaneous() && Mouse(widget, *static_cast<QMouseEvent*>(Event));
        case QEvent::ContextMenu:
            return Event->spontaneous() && ContextMenu(widget, *static_cast<QContextMenuEvent*>(Event));
        case QEvent::FocusIn:
        case QEvent::FocusOut: Focus(widget, *static_cast<QFocusEvent*>(Event)); return false;
        case QEvent::Enter:
        case QEvent::Leave: Hover(widget, Event->type() == QEvent::Enter); return false;
        case QEvent::Resize: Resized(widget); return false;
        case QEvent::FontChange: FontChanged(widget); return false;
        default: return false;
        }
    }

    static TWinControl* WinControlOf(const QWidget& Widget)
    {
        for (TControl* control = FindControl(&Widget); control; control = control->Parent())
            if (auto* windowed = dynamic_cast<TWinControl*>(control))
                return windowed;
        return nullptr;
    }

    // The form that sees the control's keys before it, or null.
    static TWinControl* Previewer(TWinControl& Control)
    {
        TWinControl* form = &Control;
        while (form->Parent())
            form = form->Parent();
        return form != &Control && form->KeyPreview() ? form : nullptr;
    }

    // The key handlers of the previewing form and of the control; true when one swallowed the
    // key (or freed the control).
    template <class Handler>
    static bool Dispatch(TWinControl& Control, Handler Handle)
    {
        const QPointer<QWidget> alive = Control.Widget();
        for (TWinControl* target : {Previewer(Control), &Control})
            if (target && (Handle(*target) || !alive))
                return true;
        return false;
    }

    static bool Key(QWidget& Widget, QKeyEvent& Event)
    {
        TWinControl* control = WinControlOf(Widget);
        if (!control || (Event.type() == QEvent::KeyRelease && Event.isAutoRepeat()))
            return false;
        const QPointer<QWidget> alive = &Widget;
        const TShiftState shift = KeyEventShiftState(Event.key(), Event.type() == QEvent::KeyPress,
                                                     Event.modifiers().toInt(), QGuiApplication::mouseButtons().toInt());
        const TEventKeyState state(shift);
        WORD key = VirtualKeyFromQtKey(Event.key(), Event.modifiers() & Qt::KeypadModifier);
        const bool down = Event.type() == QEvent::KeyPress;
        const auto keyDownOrUp = [&](TWinControl& Target) {
            if (down)
                Target.KeyDown(key, shift);
            else
                Target.KeyUp(key, shift);
            return key == 0;
        };
        if (key && (Dispatch(*control, keyDownOrUp) || !alive))
            return true;
        const QList<uint> text = Event.text().toUcs4();
        // Delete types no character in the class library (Qt gives it U+007F).
        if (!down || text.size() != 1 || text[0] == 0x7F)
            return false;
        char32_t typed = text[0];
        // Ctrl with a letter types its control character (Ctrl+S is 19), whoever made the event.
        if (shift.count(ssCtrl) && !shift.count(ssAlt) && typed < 0x80 && std::isalpha(static_cast<int>(typed)))
            typed = std::toupper(static_cast<int>(typed)) & 0x1F;
        char32_t character = typed;
        const auto keyPress = [&](TWinControl& Target) {
            Target.KeyPress(character);
            return character == 0;
        };
        if (Dispatch(*control, keyPress) || !alive)
            return true;
        if (character != typed) {
            QKeyEvent replaced(QEvent::KeyPress, Event.key(), Event.modifiers(), QString::fromUcs4(&character, 1),
                               Event.isAutoRepeat(), Event.count());
            QCoreApplication::sendEvent(&Widget, &replaced);
            return true;
        }
        return false;
    }

    static bool Mouse(QWidget& Widget, QMouseEvent& Event)
    {
        TControl* control = FindControl(&Widget);
        if (!control)
            return false;
        // Positions are in the client area; a form's menu bar or caption is none of it.
        QWidget* client = control->Widget();
        if (auto* windowed = dynamic_cast<TWinControl*>(control))
            client = windowed->ClientWidget();
        if (client != &Widget && !client->isAncestorOf(&Widget))
            return false;
        const QPoint pos = Widget.mapTo(client, Event.position().toPoint());
        const TShiftState shift = ShiftStateFromQt(Event.modifiers().toInt(), Event.buttons().toInt());
        const TEventKeyState state(shift);
        if (Event.type() == QEvent::MouseMove) {
            control->MouseMove(shift, pos.x(), pos.y());
            return false;
        }
        TMouseButton button;
        switch (Event.button()) {
        case Qt::LeftButton: button = mbLeft; break;
        case Qt::RightButton: button = mbRight; break;
        case Qt::MiddleButton: button = mbMiddle; break;
        default: return false;
        }
        const QPointer<QWidget> alive = control->Widget();
        switch (Event.type()) {
        case QEvent::MouseButtonPress: control->MouseDown(button, shift, pos.x(), pos.y()); break;
        case QEvent::MouseButtonDblClick:
            if (button == mbLeft) {
                doubleClicked_ = alive;
                control->DblClick();
            }
            break;
        default: {
            // The release that ends a double click clicks no more.
            const bool afterDouble = doubleClicked_ == alive;
            doubleClicked_ = nullptr;
            if (button == mbLeft && control->ClickOnMouseUp && !afterDouble && client->rect().contains(pos)) {
                control->Click();
                if (!alive)
                    return true;
            }
            control->MouseUp(button, shift, pos.x(), pos.y());
        }
        }
        return !alive;
    }

    // The control under the click, then its parents: each may handle it (OnContextPopup), and
    // the first with a pop-up menu shows it.
    static bool ContextMenu(QWidget& Widget, QContextMenuEvent& Event)
    {
        for (TControl* control = FindControl(&Widget); control; control = control->Parent()) {
            QWidget* client = control->Widget();
            if (auto* windowed = dynamic_cast<TWinControl*>(control))
                client = windowed->ClientWidget();
            const QPoint at = client->mapFromGlobal(Event.globalPos());
            const TPoint pos = Event.reason() == QContextMenuEvent::Keyboard ? TPoint{-1, -1} : TPoint{at.x(), at.y()};
            const QPointer<QWidget> alive = control->Widget();
            bool handled = false;
            control->DoContextPopup(pos, handled);
            if (handled || !alive)
                return true;
            if (control->PopupMenu() && popupMenuHook) {
                popupMenuHook(*control->PopupMenu(), Event.globalPos().x(), Event.globalPos().y());
                return true;
            }
        }
        return false;
    }

    // Focus that comes and goes with the window's activation or a pop-up stays, as far as the
    // controls know.
    static void Focus(QWidget& Widget, QFocusEvent& Event)
    {
        if (Event.reason() == Qt::ActiveWindowFocusReason || Event.reason() == Qt::PopupFocusReason)
            return;
        if (TWinControl* control = WinControlOf(Widget)) {
            if (Event.gotFocus())
                control->DoEnter();
            else
                control->DoExit();
        }
    }

    // The long hint of the control under the mouse goes to the application.
    static void Hover(QWidget& Widget, bool Entered)
    {
        TControl* control = FindControl(&Widget);
        if (!control || control->Widget() != &Widget || !GuiApplication)
            return;
        GuiApplication->SetHint(Entered ? GetLongHint(control->Hint()) : "");
    }

    // A control's new size places its children again and tells the program.
    static void Resized(QWidget& Widget)
    {
        TControl* control = FindControl(&Widget);
        if (!control)
            return;
        const QPointer<QWidget> alive = control->Widget();
        if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->ClientWidget() == &Widget)
            windowed->Realign();
        if (alive && control->Widget() == &Widget && control->OnResize)
            control->OnResize(control);
    }

    // A font that changed, of the control's own or its parent's, may change its size.
    static void FontChanged(QWidget& Widget)
    {
        TControl* control = FindControl(&Widget);
        if (control && control->Widget() == &Widget)
            control->AdjustSize();
    }

    static inline QPointer<QWidget> doubleClicked_;
};

void SetPopupMenuHook(TPopupMenuHook Hook) { popupMenuHook = std::move(Hook); }

void AttachControl(QWidget& Widget, TControl& Control)
{
    Widget.setProperty(controlProperty, QVariant::fromValue(static_cast<void*>(&Control)));
    Widget.setMouseTracking(true); // OnMouseMove also while no button is held
    TControlEvents::Watch();
}

void DetachControl(QWidget& Widget) { Widget.setProperty(controlProperty, QVariant()); }

TControl* FindControl(const QWidget* Widget)
{
    for (const QWidget* widget = Widget; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        const QVariant control = widget->property(controlProperty);
        if (control.isValid())
            return static_cast<TControl*>(control.value<void*>());
    }
    return nullptr;
}
