#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <string>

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
    EXPECT_EQ(button->Left() + button->Width(), Spin->Width() - 2);
    button->SetBounds(0, 0, 10, 20);
    EXPECT_EQ(button->Width(), 15);
    EXPECT_EQ(button->UpButton()->Height(), 10);
    EXPECT_EQ(button->DownButton()->Top(), 9);
    EXPECT_EQ(button->DownButton()->Height(), 11);
}

} // namespace
