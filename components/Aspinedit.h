#pragma once
// An edit for a number with a pair of up and down buttons beside it that repeat while held.
// The value lives in the text (with the locale's decimal separator); MinValue and MaxValue
// clamp it unless they are equal.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <set>

#include "ui/Graphics.h"
#include "ui/StdCtrls.h"

class QToolButton;
class TTimer;

enum TATimerButtonFlag { tbFocusRect, tbAllowTimer };
using TATimeBtnState = std::set<TATimerButtonFlag>;

// A button that clicks again 2.5 s after it went down and then every second while it is held
// (with tbAllowTimer), and shows a focus rectangle (with tbFocusRect).
class TATimerSpeedButton : public TControl {
public:
    explicit TATimerSpeedButton(TComponent* Owner);
    ~TATimerSpeedButton() override;

    const TATimeBtnState& TimeBtnState() const { return state_; }
    void SetTimeBtnState(const TATimeBtnState& Value);
    // The picture on the button. One without see-through pixels is see-through where it has
    // the colour of its bottom-left pixel, as the class library shows glyphs.
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(const TBitmap& Value);
    // Made on the first press; its ticks are the repeats.
    TTimer* RepeatTimer() const { return repeatTimer_.get(); }
    bool Down() const;
    using TControl::Click;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void TimerExpired();
    QToolButton* Button() const;

    TATimeBtnState state_;
    TBitmap glyph_;
    std::unique_ptr<TTimer> repeatTimer_;
};

// An up and a down button. A press on one makes it the focused button and gives the focus to
// FocusControl (or, with TabStop, to the spin button itself); while the spin button has the
// focus its focused button shows the focus rectangle, Space clicks it and the arrow keys click
// (and focus) the up or down button.
class TASpinButton : public TWinControl {
public:
    explicit TASpinButton(TComponent* Owner);
    ~TASpinButton() override;
    // The width is at least 15; the up button takes the upper half, the down button the rest.
    void SetBounds(int Left, int Top, int Width, int Height) override;

    TATimerSpeedButton* UpButton() const { return up_; }
    TATimerSpeedButton* DownButton() const { return down_; }
    TATimerSpeedButton* FocusedButton() const { return focusedButton_; }
    // The control that takes the focus when a button is pressed (not owned; null when freed).
    TWinControl* FocusControl() const { return focusWidget_ ? focusControl_ : nullptr; }
    void SetFocusControl(TWinControl* Value);
    // Setting none brings back the built-in glyph, a black triangle.
    const TBitmap& UpGlyph() const { return up_->Glyph(); }
    void SetUpGlyph(const TBitmap* Value);
    const TBitmap& DownGlyph() const { return down_->Glyph(); }
    void SetDownGlyph(const TBitmap* Value);

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

protected:
    void KeyDown(WORD& Key, TShiftState Shift) override;

private:
    friend class TSpinButtonWidget;
    void BtnMouseDown(TATimerSpeedButton* Button, TMouseButton MouseButton);
    void SetFocusBtn(TATimerSpeedButton* Button);
    // The focus rectangle on the focused button, or not.
    void ShowFocusRect(bool Show);

    TATimerSpeedButton* up_;
    TATimerSpeedButton* down_;
    TATimerSpeedButton* focusedButton_;
    TWinControl* focusControl_ = nullptr;
    QPointer<QWidget> focusWidget_;
};

class TASpinEdit : public TEdit {
public:
    explicit TASpinEdit(TComponent* Owner);

    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1;
    int32_t Digits = 2;
    // Off: the value changes only by the buttons and the arrow keys.
    bool EditorEnabled = true;
    // Select the whole text when the focus comes other than by a mouse press.
    bool AutoSelect = true;

    // The text as a number; text that is none is replaced by MinValue, which is returned.
    double Value();
    // Shows the clamped value with Digits decimals (firing OnChange).
    void SetValue(double Value);
    double CheckValue(double Value) const;
    TASpinButton* Button() const { return button_; }

    // Keeps the height at least the font's need and the button at the right.
    void SetBounds(int Left, int Top, int Width, int Height) override;

    virtual void UpClick(TObject* Sender);
    virtual void DownClick(TObject* Sender);
    virtual bool IsValidChar(char Key) const;

protected:
    // The arrow keys step the value.
    void KeyDown(WORD& Key, TShiftState Shift) override;
    // Characters that IsValidChar refuses are swallowed with a beep.
    void KeyPress(char32_t& Key) override;
    // A value outside the limits is written again, clamped.
    void DoExit() override;

private:
    friend class TSpinEditFilter;
    int MinHeight() const;
    TASpinButton* button_ = nullptr;
};
