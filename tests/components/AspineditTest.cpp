#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "components/Aspinedit.h"
#include "rtl/Timer.h"
#include "support/GuiTest.h"
#include "ui/Dialogs.h"

namespace {

class SpinEdit : public GuiTest {
protected:
    SpinEdit()
    {
        SetBeepHook([this](UINT) { ++Beeps; });
        Form = NewForm<TForm>(App.get());
        Spin = new TASpinEdit(Form);
        Spin->SetParent(Form);
        Spin->OnChange = [this](TObject*) { ++Changes; };
    }
    ~SpinEdit() override { SetBeepHook(nullptr); }

    QLineEdit* Line() const { return static_cast<QLineEdit*>(Spin->Widget()); }

    TForm* Form;
    TASpinEdit* Spin;
    int Beeps = 0;
    int Changes = 0;
};

TEST_F(SpinEdit, ValuesAreClampedUnlessTheLimitsAreEqualAndShownWithTheirDigits)
{
    EXPECT_EQ(Spin->Text(), "0");
    struct Case {
        double Min, Max;
        int Digits;
        double Set;
        const char* Shown;
    };
    const Case cases[] = {
        {0, 0, 2, 150, "150.00"}, {1, 99, 0, 150, "99"}, {1, 99, 0, 0, "1"},     {1, 99, 0, 42.5, "43"},
        {0, 0, 0, -3.5, "-4"},    {0, 0, 2, 0.125, "0.13"}, {0, 0, 3, 1e6, "1000000.000"},
    };
    for (const Case& c : cases) {
        Spin->MinValue = c.Min;
        Spin->MaxValue = c.Max;
        Spin->Digits = c.Digits;
        const int changes = Changes;
        Spin->SetValue(c.Set);
        EXPECT_EQ(Spin->Text(), c.Shown) << c.Set;
        EXPECT_EQ(Changes, changes + 1);
    }
    Spin->MinValue = 5;
    Spin->MaxValue = 10;
    Spin->Digits = 0;
    Spin->SetText("abc");
    EXPECT_EQ(Spin->Value(), 5);
    EXPECT_EQ(Spin->Text(), "5");
}

TEST_F(SpinEdit, KeysAreFilteredAndArrowsStep)
{
    struct Case {
        bool EditorEnabled;
        Qt::Key Key;
        char Character;
        bool Taken;
    };
    const Case cases[] = {
        {true, Qt::Key_A, 'a', false},    {true, Qt::Key_Minus, '-', true}, {true, Qt::Key_Plus, '+', true},
        {true, Qt::Key_5, '5', true},     {true, Qt::Key_Period, '.', true}, {true, Qt::Key_Comma, ',', false},
        {true, Qt::Key_Space, ' ', false}, {false, Qt::Key_5, '5', false},   {false, Qt::Key_Minus, '-', false},
    };
    for (const Case& c : cases) {
        Spin->EditorEnabled = c.EditorEnabled;
        Spin->SetText("");
        const int beeps = Beeps;
        QTest::keyClick(Line(), c.Key, Qt::NoModifier);
        EXPECT_EQ(Spin->Text(), c.Taken ? std::string(1, c.Character) : "") << c.Character;
        EXPECT_EQ(Beeps, beeps + (c.Taken ? 0 : 1)) << c.Character;
    }
    // Return is refused; Backspace only while the editor is enabled.
    Spin->EditorEnabled = true;
    Spin->SetText("12");
    QTest::keyClick(Line(), Qt::Key_Return);
    QTest::keyClick(Line(), Qt::Key_End);
    QTest::keyClick(Line(), Qt::Key_Backspace);
    EXPECT_EQ(Spin->Text(), "1");
    Spin->EditorEnabled = false;
    QTest::keyClick(Line(), Qt::Key_Backspace);
    EXPECT_EQ(Spin->Text(), "1");

    Spin->Digits = 0;
    Spin->Increment = 2;
    QTest::keyClick(Line(), Qt::Key_Up);
    EXPECT_EQ(Spin->Text(), "3");
    QTest::keyClick(Line(), Qt::Key_Down);
    QTest::keyClick(Line(), Qt::Key_Down);
    EXPECT_EQ(Spin->Text(), "-1");

    Spin->SetReadOnly(true);
    const int beeps = Beeps;
    Spin->UpClick(Spin);
    EXPECT_EQ(Spin->Text(), "-1");
    EXPECT_EQ(Beeps, beeps + 1);
}

// Delete, Backspace and the moving keys edit as they do in any edit, without a beep: Delete and
// the moving keys type no character to be checked, Backspace types a control character. Delete
// comes as the X server gives it, with the text U+007F.
TEST_F(SpinEdit, KeysThatTypeNoDigitStillEdit)
{
    Spin->SetText("1234");
    QTest::keyClick(Line(), Qt::Key_Home);
    QTest::sendKeyEvent(QTest::Click, Line(), Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
    EXPECT_EQ(Spin->Text(), "234");
    QTest::keyClick(Line(), Qt::Key_Right);
    QTest::sendKeyEvent(QTest::Click, Line(), Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
    EXPECT_EQ(Spin->Text(), "24");
    QTest::keyClick(Line(), Qt::Key_End);
    QTest::keyClick(Line(), Qt::Key_Left);
    QTest::keyClick(Line(), Qt::Key_Backspace);
    EXPECT_EQ(Spin->Text(), "4");
    EXPECT_EQ(Beeps, 0);
}

TEST_F(SpinEdit, LeavingRewritesAValueOutsideTheLimits)
{
    Spin->MinValue = 1;
    Spin->MaxValue = 99;
    Spin->Digits = 0;
    Spin->SetText("500");
    QFocusEvent leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(Line(), &leave);
    EXPECT_EQ(Spin->Text(), "99");
}

// Held: a click 2.5 s after the press, then one a second, and the click of the release; the
// ticks of the repeat timer are given here as the time passes.
TEST_F(SpinEdit, AHeldButtonRepeats)
{
    Spin->Digits = 0;
    auto* up = static_cast<QToolButton*>(Spin->Button()->UpButton()->Widget());
    QTest::mousePress(up, Qt::LeftButton);
    TTimer* timer = Spin->Button()->UpButton()->RepeatTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 2500u);
    EXPECT_EQ(Spin->Text(), "0");
    for (const char* shown : {"1", "2", "3"}) { // at 2.5 s, 3.5 s and 4.5 s
        timer->OnTimer(timer);
        EXPECT_EQ(timer->Interval(), 1000u);
        EXPECT_EQ(Spin->Text(), shown);
    }
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(Spin->Text(), "4");
    EXPECT_FALSE(timer->Enabled());

    auto* down = static_cast<QToolButton*>(Spin->Button()->DownButton()->Widget());
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(Spin->Text(), "3");
}

TEST_F(SpinEdit, TheButtonsSitAtTheRightAndTheHeightHasAFloor)
{
    Spin->SetBounds(10, 10, 80, 5);
    EXPECT_GT(Spin->Height(), 5);
    TASpinButton* button = Spin->Button();
    // Inside the edit's frame of one pixel, at the top right with a pixel to spare at the right
    // and the bottom.
    EXPECT_EQ(button->Left(), 80 - 1 - 15 - 1);
    EXPECT_EQ(button->Top(), 1);
    EXPECT_EQ(button->Width(), 15);
    EXPECT_EQ(button->Height(), Spin->Height() - 1 - 1 - 1);
    button->SetBounds(0, 0, 10, 20);
    EXPECT_EQ(button->Width(), 15);
    EXPECT_EQ(button->UpButton()->Height(), 10);
    EXPECT_EQ(button->DownButton()->Top(), 9);
    EXPECT_EQ(button->DownButton()->Height(), 11);
}

// A spin button on its own, on a shown and active form beside an edit, counting its clicks.
class SpinButton : public GuiTest {
protected:
    SpinButton()
    {
        Form = NewForm<TForm>(App.get());
        Form->SetClientSize(200, 100);
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Button = new TASpinButton(Form);
        Button->SetParent(Form);
        Button->SetBounds(150, 10, 20, 40);
        Button->OnUpClick = [this](TObject* Sender) { Clicks.push_back(Sender == Button ? "up" : "?"); };
        Button->OnDownClick = [this](TObject* Sender) { Clicks.push_back(Sender == Button ? "down" : "?"); };
        Form->Show();
        QApplication::setActiveWindow(Form->Widget());
        Other->SetFocus();
    }

    static QWidget* Of(TControl* Control) { return Control->Widget(); }
    bool FocusRect(TATimerSpeedButton* Button) const { return Button->TimeBtnState().count(tbFocusRect) > 0; }

    TForm* Form;
    TEdit* Other;
    TASpinButton* Button;
    std::vector<std::string> Clicks;
};

// A press makes the button the focused one and takes the focus, when the spin button may take
// it by Tab; the focused button shows the focus rectangle while the spin button has the focus.
TEST_F(SpinButton, APressTakesTheFocusOntoThePressedButton)
{
    QTest::mouseClick(Of(Button->DownButton()), Qt::LeftButton);
    EXPECT_EQ(Button->FocusedButton(), Button->UpButton()) << "without TabStop nothing moves";
    EXPECT_TRUE(Other->Focused());
    EXPECT_FALSE(FocusRect(Button->UpButton()) || FocusRect(Button->DownButton()));

    Button->SetTabStop(true);
    QTest::mouseClick(Of(Button->DownButton()), Qt::LeftButton);
    EXPECT_EQ(Button->FocusedButton(), Button->DownButton());
    EXPECT_TRUE(Button->Focused());
    EXPECT_TRUE(FocusRect(Button->DownButton()));
    EXPECT_FALSE(FocusRect(Button->UpButton()));
    QTest::mouseClick(Of(Button->UpButton()), Qt::LeftButton);
    EXPECT_TRUE(FocusRect(Button->UpButton()));
    EXPECT_FALSE(FocusRect(Button->DownButton()));
    EXPECT_EQ(Clicks, (std::vector<std::string>{"down", "down", "up"}));

    Other->SetFocus();
    EXPECT_FALSE(FocusRect(Button->UpButton()));
    // A control to focus takes the focus instead, when Tab reaches it.
    auto* target = new TEdit(Form);
    target->SetParent(Form);
    target->SetTop(40);
    Button->SetFocusControl(target);
    QTest::mouseClick(Of(Button->DownButton()), Qt::LeftButton);
    EXPECT_TRUE(target->Focused());
    EXPECT_EQ(Button->FocusedButton(), Button->DownButton());
    EXPECT_FALSE(FocusRect(Button->DownButton()));
    target->SetTabStop(false);
    Other->SetFocus();
    QTest::mouseClick(Of(Button->UpButton()), Qt::LeftButton);
    EXPECT_TRUE(Button->Focused());
    delete target;
    EXPECT_EQ(Button->FocusControl(), nullptr);
}

TEST_F(SpinButton, SpaceClicksTheFocusedButtonAndTheArrowsFocusAndClickTheirs)
{
    Button->SetTabStop(true);
    Button->SetFocus();
    EXPECT_TRUE(FocusRect(Button->UpButton()));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Up})
        QTest::keyClick(Of(Button), key);
    EXPECT_EQ(Clicks, (std::vector<std::string>{"up", "down", "down", "up"}));
    EXPECT_EQ(Button->FocusedButton(), Button->UpButton());
    EXPECT_TRUE(FocusRect(Button->UpButton()));
    EXPECT_FALSE(FocusRect(Button->DownButton()));
}

// The focus rectangle: every other pixel of the outline 3 pixels inside the button inverted,
// one pixel further right and down while the button is down.
TEST_F(SpinButton, TheFocusRectangleIsDottedThreePixelsInside)
{
    Button->SetBounds(150, 10, 30, 60);
    TATimerSpeedButton* up = Button->UpButton();
    up->SetTimeBtnState({});
    const QImage plain = up->Grab();
    up->SetTimeBtnState({tbFocusRect});
    const QImage focused = up->Grab();
    const auto inverted = [&](const QImage& Image, int X, int Y) { return Image.pixel(X, Y) != plain.pixel(X, Y); };
    const int right = up->Width() - 4, bottom = up->Height() - 4;
    EXPECT_TRUE(inverted(focused, 3, 3));
    EXPECT_FALSE(inverted(focused, 4, 3));
    EXPECT_TRUE(inverted(focused, 5, 3));
    EXPECT_TRUE(inverted(focused, 3, 5));
    EXPECT_EQ(inverted(focused, right, bottom), (right + bottom) % 2 == 0);
    EXPECT_FALSE(inverted(focused, 2, 2));
    EXPECT_FALSE(inverted(focused, right + 1, bottom + 1));
    EXPECT_FALSE(inverted(focused, 4, 4));
}

// The built-in glyphs are 9 x 6 black triangles pointing up and down; a glyph of the program's
// shows instead until none is set again, see-through where it has its bottom-left colour.
TEST_F(SpinButton, GlyphsAreTheTrianglesUnlessTheProgramGivesItsOwn)
{
    const auto rows = [](const TBitmap& Glyph) {
        std::vector<std::string> lines;
        for (int y = 0; y < Glyph.Height(); ++y) {
            std::string line;
            for (int x = 0; x < Glyph.Width(); ++x)
                line += qAlpha(Glyph.Image().pixel(x, y)) == 0 ? '.' : qGray(Glyph.Image().pixel(x, y)) == 0 ? '#' : '?';
            lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(rows(Button->UpGlyph()),
              (std::vector<std::string>{".........", "....#....", "...###...", "..#####..", ".#######.", "........."}));
    EXPECT_EQ(rows(Button->DownGlyph()),
              (std::vector<std::string>{".........", ".#######.", "..#####..", "...###...", "....#....", "........."}));

    TBitmap own;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    picture.setPixel(2, 1, qRgb(0, 0, 255));
    own.SetImage(picture);
    Button->SetUpGlyph(&own);
    EXPECT_EQ(Button->UpGlyph().Image(), own.Image());
    const QToolButton* up = static_cast<QToolButton*>(Of(Button->UpButton()));
    EXPECT_EQ(up->iconSize(), QSize(5, 3));
    const QImage shown = up->icon().pixmap(QSize(5, 3)).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(2, 1), qRgb(0, 0, 255));
    Button->SetUpGlyph(nullptr);
    EXPECT_EQ(Button->UpGlyph().Width(), 9);
    EXPECT_EQ(Button->UpGlyph().Height(), 6);
}

} // namespace
