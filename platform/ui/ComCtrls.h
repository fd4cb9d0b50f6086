#pragma once
// The common controls: the list view (ListView.h), the page control with its tab sheets, the
// status bar, the progress bar, the tool bar with its buttons and the date and time picker.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "ImageList.h"
#include "ListView.h"
#include "rtl/DateTime.h"

class QDateTimeEdit;
class QProgressBar;
class QStatusBar;
class TPageControl;
class TPageWidget;
class TToolBar;

// A page of a page control; its caption is the tab's text. The page control is its parent.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* Owner);
    ~TTabSheet() override;
    void SetText(const std::string& Value) override;
    // Setting the parent sets the page control (a page has no other parent).
    void SetParent(TWinControl* Parent) override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* Value);
    // The page's place among its page control's pages.
    int PageIndex() const;
    void SetPageIndex(int Value);
    // A page without its tab may still be the active page (as a wizard shows its pages).
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool Value);

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Tabs over pages. When the user picks another tab, OnChanging may refuse the change and
// OnChange follows it; a change by the program raises neither. The first page becomes the
// active one; when no page shows its tab, the tabs and the frame go and the active page
// fills the control.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* Owner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int Index) const { return pages_.at(static_cast<size_t>(Index)); }
    TTabSheet* ActivePage() const { return activePage_; }
    // A page of another control (or null) leaves no page active.
    void SetActivePage(TTabSheet* Page);
    // -1 while no page is active; an index outside the pages leaves none active.
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);
    // Every tab this wide, or as wide as its caption when that needs more; 0: as its caption.
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int Value);

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    // Every page takes the area below the tabs, the pages not shown too, as soon as the control
    // has its size (before it shows): their controls are placed within it.
    void AlignControls(const TRect& Area) override;

private:
    friend class TTabSheet;
    friend class TPageWidget;
    TPageWidget* Pane() const;
    // Makes the tab row anew from the pages that show their tabs.
    void ShowTabs();
    void ShowActivePage();
    // The user picked tab Tab.
    void TabPicked(int Tab);

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    int tabWidth_ = 0;
};

// The rectangle of each panel of a status bar Width x Height: side by side from the left,
// each as wide as given (the last one to the bar's right end), 2 pixels apart, between borders
// of 2 at the top and the bottom.
std::vector<TRect> StatusPanelRects(const std::vector<int>& Widths, int Width, int Height);

class TStatusBar;

class TStatusPanel {
public:
    const std::string& Text() const { return text_; }
    void SetText(const std::string& Value);
    int Width() const { return width_; }
    void SetWidth(int Value);

private:
    friend class TStatusBar;
    explicit TStatusPanel(TStatusBar& Bar) : bar_(Bar) {}
    TStatusBar& bar_;
    std::string text_;
    int width_ = 50;
};

// The status bar: one simple text, or panels side by side (each a sunken frame with its text),
// as high as its font needs. A text longer than its panel ends in "..." and shows whole as the
// panel's tool tip. On a form it takes the form's bottom; elsewhere it is aligned to its
// parent's bottom.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* Owner);
    ~TStatusBar() override;
    void SetParent(TWinControl* Parent) override;
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool Value);
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& Value);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    TStatusPanel& Panels(int Index) const { return *panels_.at(static_cast<size_t>(Index)); }
    TStatusPanel& AddPanel();
    // Where panel Index is now, in the bar's client coordinates (a progress bar may go there).
    TRect PanelRect(int Index) const;

private:
    friend class TStatusBarWidget;
    QStatusBar* Bar() const;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
    std::string simpleText_;
    bool simplePanel_ = false;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* Owner);
    int Min() const;
    void SetMin(int Value);
    int Max() const;
    void SetMax(int Value);
    // Kept within Min and Max.
    int Position() const;
    void SetPosition(int Value);
    void StepBy(int Delta) { SetPosition(Position() + Delta); }
    void StepIt() { StepBy(Step); }

    int Step = 10;

private:
    QProgressBar* Bar() const;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button of a tool bar: a picture of the bar's Images (its DisabledImages, or a greyed copy,
// while disabled), its caption under it when the bar shows captions, its hint as tooltip. A
// separator is a gap, a divider a gap with an etched line. Down keeps a button pressed; a
// tbsCheck button goes down and up with each click.
class TToolButton : public TControl {
public:
    explicit TToolButton(TComponent* Owner);
    // A tool bar puts its buttons in the order they came.
    void SetParent(TWinControl* Parent) override;
    void SetText(const std::string& Value) override;
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle Value);
    bool Down() const;
    void SetDown(bool Value);

private:
    friend class TToolBar;
    friend class TToolButtonWidget;
    TToolBar* Bar() const;
    // Shows the bar's pictures, caption and size.
    void ShowPicture();
    int imageIndex_ = -1;
    TToolButtonStyle style_ = tbsButton;
};

// Buttons side by side from the left, aligned to the top of its parent by default.
class TToolBar : public TWinControl {
public:
    explicit TToolBar(TComponent* Owner);
    TImageList* Images() const { return images_.Images(); }
    void SetImages(TImageList* Value) { images_.SetImages(Value); }
    TImageList* DisabledImages() const { return disabledImages_.Images(); }
    void SetDisabledImages(TImageList* Value) { disabledImages_.SetImages(Value); }
    // The size of every button; with captions shown it grows to hold the largest.
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int Value);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int Value);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool Value);
    int ButtonCount() const;
    TToolButton* Buttons(int Index) const;

protected:
    void AlignControls(const TRect& Area) override;

private:
    friend class TToolButton;
    // Every button's picture and caption again, and their places.
    void ShowButtons();
    QSize ButtonSize() const;

    TChangeLink images_{[this] { ShowButtons(); }};
    TChangeLink disabledImages_{[this] { ShowButtons(); }};
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    bool showCaptions_ = false;
};

enum TDateTimeKind { dtkDate, dtkTime };

// The class library's picture of a date or time ("HH:mm", "dd.MM.yyyy", "hh:mm tt") as Qt
// writes it.
std::string DateTimePictureToQt(const std::string& Format);

// A date or a time, typed or stepped with the arrow keys. Format is the class library's
// picture (empty: the locale's). OnChange comes with the user's changes, not the program's.
class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* Owner);
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind Value);
    const std::string& Format() const { return format_; }
    void SetFormat(const std::string& Value);
    TDateTime DateTime() const;
    void SetDateTime(TDateTime Value);
    TDateTime Date() const;
    void SetDate(TDateTime Value);
    // The time of day (the fraction of a day).
    TDateTime Time() const;
    void SetTime(TDateTime Value);

    TNotifyEvent OnChange;

private:
    QDateTimeEdit* Edit() const;
    void ShowFormat();
    TDateTimeKind kind_ = dtkDate;
    std::string format_;
    bool setting_ = false;
};
