#pragma once
// A form that draws its own frame, the way the panel's main window looks the same on every
// desktop: no window-manager frame, a caption bar of its own with the program's icon (which
// opens the system menu), the caption, and the minimise and close glyphs, and a thin border.
//
// A left press on the caption bar first goes to the application's OnMessage as
// WM_NCLBUTTONDOWN, WParam the place hit (CaptionHitTest) and LParam the screen point; when
// OnMessage handles it nothing else happens. Otherwise the caption moves the window while the
// button is held, the icon (or a right click anywhere on the bar) opens SystemMenu, and the
// glyphs act when the button is released over them: minimise minimises the program (the main
// form; another form minimises itself), close closes the form.

#include "Forms.h"

class TCaptionBar;
class TPopupMenu;

// Hit-test codes, as the class library names the parts of a window's frame.
constexpr int HTNOWHERE = 0;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTMINBUTTON = 8;
constexpr int HTCLOSE = 20;

// The caption bar's height, border included.
constexpr int SkinCaptionHeight = 22;

// Which part of a skinned form's caption bar the window point (X, Y) lies on, for a window
// Width pixels wide: the icon at the left (HTSYSMENU), the minimise and close glyphs at the
// right (the close glyph covers Width - 21 <= X <= Width - 10 and 5 <= Y <= 17, the minimise
// glyph the 12 pixels left of it after a gap of 2), the caption elsewhere on the bar, and
// HTNOWHERE below the bar or outside the window.
int CaptionHitTest(int Width, int X, int Y);

class TSkinnedForm : public TForm {
public:
    explicit TSkinnedForm(TComponent* Owner);
    ~TSkinnedForm() override;

    // The menu of the icon and of a right click on the caption bar (not owned); none: no menu.
    TPopupMenu* SystemMenu() const { return systemMenu_; }
    void SetSystemMenu(TPopupMenu* Value) { systemMenu_ = Value; }

protected:
    void PaintFrame(QPainter& Painter) override;

private:
    friend class TCaptionBar;
    TCaptionBar* captionBar_;
    TPopupMenu* systemMenu_ = nullptr;
};
