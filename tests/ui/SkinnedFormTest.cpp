/*
 * Checks the frameless skinned form in three layers: CaptionHitTest alone, as a function of the
 * form width and a point on the bar; then a shown TSkinnedForm whose caption bar gets real Qt
 * mouse events; then the application's OnMessage hook, which sees each left press on the bar
 * before the form acts on it. The fixture builds one 428-pixel-wide form at 100,80, so the widths
 * and drag offsets in the tests line up with it. The glyphs act only on release, so each press is
 * paired with a release at a chosen point.
 */
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/Menus.h"
#include "ui/SkinnedForm.h"

namespace {

TEST(CaptionHitTest, TheGlyphsTheIconAndTheCaptionHaveTheirPixels)
{
    // The same width the fixture gives its form with SetBounds.
    const int w = 428;
    struct Case {
        int X;
        int Y;
        int Hit;
    };
    // Each glyph is probed on both sides of each edge. With w = 428 the close glyph spans X 407 to
    // 418, so 406 and 419 fall back to HTCAPTION; the minimise glyph spans 393 to 404.
    const Case cases[] = {
        // The close glyph: Width - 21 <= X <= Width - 10, 5 <= Y <= 17.
        {w - 22, 10, HTCAPTION}, {w - 21, 10, HTCLOSE}, {w - 10, 10, HTCLOSE}, {w - 9, 10, HTCAPTION},
        {w - 15, 4, HTCAPTION},  {w - 15, 5, HTCLOSE},  {w - 15, 17, HTCLOSE}, {w - 15, 18, HTCAPTION},
        // The minimise glyph, 2 pixels left of it.
        {w - 23, 10, HTCAPTION}, {w - 24, 10, HTMINBUTTON}, {w - 35, 10, HTMINBUTTON}, {w - 36, 10, HTCAPTION},
        {w - 30, 4, HTCAPTION},  {w - 30, 17, HTMINBUTTON},
        // The icon.
        {3, 10, HTCAPTION}, {4, 3, HTSYSMENU}, {19, 18, HTSYSMENU}, {20, 10, HTCAPTION}, {10, 2, HTCAPTION},
        // The caption, and what is no part of the bar.
        {200, 0, HTCAPTION}, {200, 21, HTCAPTION}, {200, 22, HTNOWHERE}, {-1, 10, HTNOWHERE}, {w, 10, HTNOWHERE},
        {w - 1, 10, HTCAPTION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionHitTest(w, c.X, c.Y), c.Hit) << c.X << "," << c.Y;
}

class SkinnedForm : public GuiTest {
protected:
    SkinnedForm()
    {
        form = App->CreateForm<TSkinnedForm>();
        form->SetCaption("Tikkora Client/Server");
        form->SetBounds(100, 80, 428, 300);
        form->Show();
    }
    // childAt(200, 10) finds the caption bar because that point is inside the bar and clear of the
    // icon and the glyphs. Press and Release send points in the bar's own coordinates, and the
    // OnMessage test expects these to come back unchanged as window points.
    QWidget* Bar() const { return form->Widget()->childAt(200, 10); }
    void Press(int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mousePress(Bar(), Button, {}, QPoint(X, Y));
    }
    void Release(int X, int Y) { QTest::mouseRelease(Bar(), Qt::LeftButton, {}, QPoint(X, Y)); }

    TSkinnedForm* form;
};

TEST_F(SkinnedForm, TheCaptionBarIsNoPartOfTheClientArea)
{
    EXPECT_TRUE(form->Widget()->windowFlags() & Qt::FramelessWindowHint);
    // The outer form is the client area plus a one-pixel border on the left, the right and the
    // bottom, with the caption bar on top. So 428 x 319 gives 430 x (319 + SkinCaptionHeight + 1),
    // and the client origin is (1, SkinCaptionHeight).
    form->SetClientSize(428, 319);
    EXPECT_EQ(form->ClientWidth(), 428);
    EXPECT_EQ(form->ClientHeight(), 319);
    EXPECT_EQ(form->Width(), 428 + 2);
    EXPECT_EQ(form->Height(), 319 + SkinCaptionHeight + 1);
    EXPECT_EQ(form->ClientWidget()->mapTo(form->Widget(), QPoint(0, 0)), QPoint(1, SkinCaptionHeight));
}

TEST_F(SkinnedForm, DraggingTheCaptionMovesTheWindowAndTheGlyphsActOnRelease)
{
    // Moving from 200,10 to 260,30 is a shift of 60,20, so the form goes from 100,80 to 160,100.
    Press(200, 10);
    QTest::mouseMove(Bar(), QPoint(260, 30));
    Release(260, 30);
    EXPECT_EQ(form->Left(), 160);
    EXPECT_EQ(form->Top(), 100);

    int minimized = 0;
    App->OnMinimize = [&](TObject*) { ++minimized; };
    const int w = form->Width();
    // A glyph acts only if the release lands on the glyph where the press began. w - 60 is plain
    // caption, so this pair does nothing.
    Press(w - 30, 10); // released elsewhere: nothing
    Release(w - 60, 10);
    EXPECT_EQ(minimized, 0);
    Press(w - 30, 10);
    Release(w - 30, 10);
    EXPECT_EQ(minimized, 1);
    EXPECT_EQ(form->WindowState(), wsMinimized);

    form->SetWindowState(wsNormal);
    bool closed = false;
    // Setting caNone records the close request without letting the form go.
    form->OnClose = [&](TObject*, TCloseAction& Action) {
        closed = true;
        Action = caNone;
    };
    Press(w - 15, 10);
    Release(w - 15, 10);
    EXPECT_TRUE(closed);
}

TEST_F(SkinnedForm, APressOnTheBarGoesToOnMessageFirstWithItsScreenPoint)
{
    std::vector<std::string> seen;
    bool handle = true;
    // The hook gets WM_NCLBUTTONDOWN with the hit code in WParam and the screen point in LParam.
    // Setting Handled to true swallows the press, so neither the close glyph nor the drag acts.
    App->OnMessage = [&](TMsg& Msg, bool& Handled) {
        if (Msg.Message != WM_NCLBUTTONDOWN)
            return;
        // The window point, as the panel computes it from the message.
        seen.push_back(std::to_string(Msg.WParam) + " " + std::to_string(LParamX(Msg.LParam) - form->Left()) + "," +
                       std::to_string(LParamY(Msg.LParam) - form->Top()) + (Msg.Control == form ? " form" : ""));
        Handled = handle;
    };
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction& Action) {
        closed = true;
        Action = caNone;
    };
    const int w = form->Width();
    Press(w - 15, 10);
    Release(w - 15, 10);
    Press(200, 10);
    QTest::mouseMove(Bar(), QPoint(260, 30));
    Release(260, 30);
    EXPECT_FALSE(closed) << "handled: the close glyph does nothing";
    // The form is still where the fixture put it, because the hook swallowed the drag.
    EXPECT_EQ(form->Left(), 100) << "handled: no move";

    TPopupMenu menu(nullptr);
    auto* minimize = new TMenuItem(App.get());
    minimize->SetCaption("&Minimize");
    menu.Items().Add(minimize);
    form->SetSystemMenu(&menu);
    // With handle false, presses pass through. A left press on the icon and a right press on the
    // caption both pop up the system menu.
    handle = false;
    Press(10, 10);
    EXPECT_TRUE(menu.Menu()->isVisible());
    menu.CloseMenu();
    Press(150, 12, Qt::RightButton);
    EXPECT_TRUE(menu.Menu()->isVisible());
    menu.CloseMenu();
    // The hit codes are the Windows values HTCLOSE 20, HTCAPTION 2 and HTSYSMENU 3. The
    // right-button press is absent because the hook records only WM_NCLBUTTONDOWN.
    EXPECT_EQ(seen, (std::vector<std::string>{"20 " + std::to_string(w - 15) + ",10 form", "2 200,10 form", "3 10,10 form"}));
}

} // namespace
