#pragma once
// An edit for a number with a pair of up and down buttons beside it that repeat while held.
// The value lives in the text (with the locale's decimal separator); MinValue and MaxValue
// clamp it unless they are equal.

#include <cstdint>
#include <memory>

#include "ui/StdCtrls.h"

class QToolButton;
class TTimer;

// A button that clicks again 2.5 s after it went down and then every second while it is held.
class TATimerSpeedButton : public TControl {
public:
    explicit TATimerSpeedButton(TComponent* Owner);
    ~TATimerSpeedButton() override;

    bool AllowRepeat = false;
    // Made on the first press; its ticks are the repeats.
    TTimer* RepeatTimer() const { return repeatTimer_.get(); }
    bool Down() const;

protected:
    void MouseDown();
    void TimerExpired();
    void MouseUp();

private:
    QToolButton* Button() const;
    std::unique_ptr<TTimer> repeatTimer_;
};

class TASpinButton : public TWinControl {
public:
    explicit TASpinButton(TComponent* Owner);
    // The width is at least 15; the up button takes the upper half, the down button the rest.
    void SetBounds(int Left, int Top, int Width, int Height) override;

    TATimerSpeedButton* UpButton() const { return up_; }
    TATimerSpeedButton* DownButton() const { return down_; }
    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

private:
    TATimerSpeedButton* up_;
    TATimerSpeedButton* down_;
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

private:
    friend class TSpinEditFilter;
    int MinHeight() const;
    TASpinButton* button_ = nullptr;
};
