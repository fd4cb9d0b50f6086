#pragma once
// Controls of the class library, each wrapping one Qt widget. Ownership is the component's
// own (TComponent: the owner frees it, language files address it by owner path); Parent is
// only the visual tree, where the control's widget sits. Bounds are in pixels of the parent's
// client area, as the class library places controls; no layouts move them.
//
// Hints keep the class library's form "short|long": the tooltip shows the short part, and
// the long part goes to the application's hint (status bar) while the mouse is over the control.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "rtl/Component.h"

class QWidget;
class TWinControl;

// The part before the first "|", and the part after it (the whole hint when there is no "|").
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What closes a modal form (its ModalResult, a button's ModalResult); the values of the
// message boxes' buttons (IDOK, IDYES, ...) are the same.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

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
    virtual void SetBounds(int Left, int Top, int Width, int Height);
    // (0, 0, Width, Height).
    TRect ClientRect() const;

    // Paints again soon.
    void Invalidate();
    // The control as it looks now.
    QImage Grab() const;

    int32_t HelpContext = 0;
    TNotifyEvent OnClick;

protected:
    explicit TControl(TComponent* Owner);
    // Takes the control's widget (once, from the constructor of the kind).
    void SetWidget(QWidget* Widget);
    virtual void Click();

private:
    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    std::string text_;
    std::string hint_;
    bool visible_ = true;
};

// A control that holds other controls.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int Index) const { return controls_.at(static_cast<size_t>(Index)); }
    // Where child controls' widgets go.
    virtual QWidget* ClientWidget() const { return Widget(); }

protected:
    explicit TWinControl(TComponent* Owner) : TControl(Owner) {}

private:
    friend class TControl;
    std::vector<TControl*> controls_;
};

// A control that paints itself with Paint. Until it is given a colour of its own it shows
// its parent's (ParentColor).
class TGraphicControl : public TControl {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    bool ParentColor() const { return parentColor_; }

protected:
    explicit TGraphicControl(TComponent* Owner);
    virtual void Paint(TCanvas& Canvas) = 0;

private:
    friend class TPaintWidget;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
};

// A label: the caption painted in the label's colour (unless Transparent), "&X" showing X
// underlined and "&&" one "&", as the class library draws labels. AutoSize (on by default)
// fits the label to its caption.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* Owner);

    void SetText(const std::string& Value) override;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);

protected:
    void Paint(TCanvas& Canvas) override;

private:
    void AdjustSize();

    TAlignment alignment_ = taLeftJustify;
    bool transparent_ = false;
    bool autoSize_ = true;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};
