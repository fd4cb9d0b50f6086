#pragma once
// Controls of the class library, each wrapping one Qt widget. Ownership is the component's
// own (TComponent: the owner frees it, language files address it by owner path); Parent is
// only the visual tree, where the control's widget sits. Bounds are in pixels of the parent's
// client area, as the class library places controls; Align, Anchors and AutoSize move them
// as the class library does (Layout.h), again whenever the parent's size or a child's size,
// visibility or alignment changes.
//
// Font and Color: a control with ParentFont (ParentColor) shows its parent's, until the
// program gives it one of its own.
//
// Hints keep the class library's form "short|long": the tooltip shows the short part, and
// the long part goes to the application's hint (status bar) while the mouse is over the control.
// The tool tip shows only while ShowHint is on: a control with ParentShowHint (the default)
// shows hints as its parent does, and a form shows its controls' hints unless told otherwise.
//
// Constraints and OnCanResize act on every placing of the control, by the program or by its
// parent's layout: OnCanResize may change the new size or refuse it (the control then stays
// where and as it is), then the size is kept within Constraints. A form's window keeps within
// its Constraints also when the user resizes it (TCustomForm).
//
// Key and mouse events reach the control whose widget (or a widget inside it, such as a list's
// viewport) receives them from the window system, once: Qt's passing on of an event that a
// widget left to its parent does not raise it again for the parent control.

#include <QCursor>
#include <QPalette>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "KeyCodes.h"
#include "Layout.h"
#include "rtl/Component.h"

class QWidget;
class TPopupMenu;
class TWinControl;

// The part before the first "|", and the part after it (the whole hint when there is no "|").
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);
// A tool tip that shows Text as it stands, its lines (CR LF or LF) kept: Qt takes what looks
// like markup in a tool tip as markup. Empty for an empty text.
QString PlainToolTip(const std::string& Text);

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What a modal form returns; a button with a modal result gives it to its form when clicked.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// Mouse pointers by the class library's numbers.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
// Whether the keyboard focus is in a control that takes typed text: an edit, a memo, a spin or
// date-time edit, an editable combo box. Keys such as Ctrl+A belong to the text there.
bool FocusInTextField();

// Qt's pointer for a class-library cursor (crDefault: the arrow).
QCursor CursorToQCursor(TCursor Cursor);

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The smallest and largest size; 0 sets no limit.
struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

// NewWidth, NewHeight: the size the control is about to take, which the handler may change;
// Resize false refuses the change.
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
// MousePos: where the click was, in the control's client coordinates, or (-1, -1) when the menu
// key asked; Handled true shows no pop-up menu.
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Key: the virtual key code; a handler that sets it to 0 swallows the key.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// Key: the character typed; a handler that sets it to 0 swallows it, another character
// replaces it.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
// X, Y: in the control's client coordinates.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// Shows a pop-up menu at a screen point. The menu unit sets it; a right click (or the menu
// key) on a control with a PopupMenu, or inside a parent that has one, calls it.
using TPopupMenuHook = std::function<void(TPopupMenu& Menu, int X, int Y)>;
void SetPopupMenuHook(TPopupMenuHook Hook);

class TControl;
// The control whose widget is Widget or holds it (a list's viewport belongs to the list), or
// null. A window that is no control's (a drop-down list) ends the search.
TControl* FindControl(const QWidget* Widget);

class TControl : public TComponent {
public:
    // Frees the widget unless its parent's widget went first.
    ~TControl() override;

    QWidget* Widget() const { return widget_; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* Parent);

    // The control's text: what the class library calls Caption or Text, by kind.
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& Value);
    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& Value) { SetText(Value); }

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& Value);
    // Whether the hint shows as a tool tip: the parent's answer while ParentShowHint is on.
    bool ShowHint() const;
    // Clears ParentShowHint.
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool Value);

    virtual bool Visible() const { return visible_; }
    virtual void SetVisible(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
    void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
    void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
    void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
    // Where the program puts the control; its parent then aligns its children again.
    virtual void SetBounds(int Left, int Top, int Width, int Height);
    TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
    // (0, 0, width, height) of the client area.
    virtual TRect ClientRect() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign Value);
    const TAnchors& Anchors() const { return anchors_; }
    void SetAnchors(const TAnchors& Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    const TSizeConstraints& Constraints() const { return constraints_; }
    // The control's size keeps within the new limits at once.
    void SetConstraints(const TSizeConstraints& Value);

    // Changing the font (any of its values) clears ParentFont.
    TFont& Font();
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool Value);
    TColor Color() const;
    // Clears ParentColor.
    void SetColor(TColor Value);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool Value);

    // Paints again soon.
    void Invalidate();
    // The control as it looks now.
    QImage Grab() const;

    // The mouse pointer over the control.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor Value);
    // The menu a right click on the control opens (the menu is not owned).
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* Value) { popupMenu_ = Value; }

    int32_t HelpContext = 0;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    // After the control's size changed.
    TNotifyEvent OnResize;
    // Before the control's size changes.
    TCanResizeEvent OnCanResize;
    // On a right click or the menu key, before the pop-up menu.
    TContextPopupEvent OnContextPopup;

protected:
    explicit TControl(TComponent* Owner);
    // Takes the control's widget (once, from the constructor of the kind).
    void SetWidget(QWidget* Widget);
    // The event handlers' callers; kinds that react themselves override them.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void DoContextPopup(const TPoint& MousePos, bool& Handled);
    // OnCanResize's answer; true without a handler.
    virtual bool CanResize(int& NewWidth, int& NewHeight);
    // Brings the control within its Constraints again; a form sets its window's limits.
    virtual void ApplyConstraints();
    // Fits the control to what it shows while AutoSize is on; called when that or the font
    // changes.
    virtual void AdjustSize() {}
    // A kind whose colour is its own from the start (an edit's clWindow).
    void SetDefaultColor(TColor Value);
    // The palette role that Color sets.
    virtual QPalette::ColorRole ColorRole() const;
    // Set by kinds that click when the left button is released over them (a label, a
    // panel); buttons click on their own.
    bool ClickOnMouseUp = false;
    // Set by kinds that paint their own background in their colour.
    bool PaintsBackground = false;

private:
    friend class TWinControl;
    friend class TControlEvents;
    // Where the layout of the parent puts the control (the anchors keep what the program set).
    void SetLayoutBounds(const TRect& Rect);
    // Records the bounds and the parent's client size for the anchors.
    void Placed();
    // The size the control may take instead of the one asked (CanResize, then Constraints);
    // false when it may not change at all.
    bool CheckNewSize(int& Width, int& Height);
    // Shows the short hint as the tool tip, or none, for the control and the controls inside it.
    void ShowHintChanged();
    void FontChanged();
    void ApplyPalette();

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    std::string text_;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TSizeConstraints constraints_;
    bool visible_ = true;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TAlign align_ = alNone;
    TAnchors anchors_{akLeft, akTop};
    bool autoSize_ = false;
    TRect placed_;
    TPoint placedIn_;
    TFont font_;
    bool parentFont_ = true;
    bool followingParentFont_ = false;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
};

// A control that holds other controls and takes the keyboard.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int Index) const { return controls_.at(static_cast<size_t>(Index)); }
    // Where child controls' widgets go.
    virtual QWidget* ClientWidget() const { return Widget(); }
    TRect ClientRect() const override;
    // Places the children again by their Align and Anchors, then fits the control to them
    // when AutoSize is on.
    void Realign();

    bool Focused() const;
    // Gives the control the keyboard focus.
    void SetFocus();
    // Shown and enabled, and so are its parents: it can take the focus.
    bool CanFocus() const;
    // Tab moves the focus to the control.
    bool TabStop() const;
    void SetTabStop(bool Value);
    // The visible child control at a point of the client area: windowed controls above painted
    // ones, the later made above the earlier; null when there is none.
    TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false) const;
    // A form that answers true sees every key of its controls first (OnKeyDown, OnKeyPress,
    // OnKeyUp) and may swallow it there.
    virtual bool KeyPreview() const { return false; }

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    explicit TWinControl(TComponent* Owner) : TControl(Owner) {}
    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(char32_t& Key);
    virtual void DoEnter();
    virtual void DoExit();
    // The part of the client area that aligned children fill (less a frame or caption).
    virtual void AdjustClientRect(TRect&) const {}
    // Places the children in Area by their Align and Anchors; a kind that arranges its
    // children itself (a tool bar) overrides it.
    virtual void AlignControls(const TRect& Area);
    // Moves a child where the layout wants it (its anchors keep what the program set).
    void PlaceControl(TControl& Control, const TRect& Rect) { Control.SetLayoutBounds(Rect); }
    // The children whose widgets are in the client area (a tab sheet's is in its page control's pages).
    std::vector<TControl*> ClientControls() const;
    void AdjustSize() override { Realign(); }

private:
    friend class TControl;
    friend class TControlEvents;
    std::vector<TControl*> controls_;
    bool aligning_ = false;
    bool alignAgain_ = false;
    bool destroying_ = false;
};

// A control that paints itself with Paint (over its parent's colour while ParentColor is on).
class TGraphicControl : public TControl {
protected:
    explicit TGraphicControl(TComponent* Owner);
    virtual void Paint(TCanvas& Canvas) = 0;

private:
    friend class TPaintWidget;
};

enum TTextLayout { tlTop, tlCenter, tlBottom };

// A label: the caption painted in the label's colour (unless Transparent or ParentColor),
// "&X" showing X underlined and "&&" one "&", as the class library draws labels. AutoSize (on
// by default) fits the label to its caption, keeping its right edge when it is right-aligned;
// with WordWrap the lines break at the label's width, which stays, and the height follows.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* Owner);

    void SetText(const std::string& Value) override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);

protected:
    void Paint(TCanvas& Canvas) override;
    void AdjustSize() override;

private:
    int TextFlags() const;

    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool transparent_ = false;
    bool wordWrap_ = false;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};
