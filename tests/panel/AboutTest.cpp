// The about box: its version block, its links, and the hidden debug switch (a double click on its
// background with Shift and Ctrl held).

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <regex>

#include "components/Aversioninfolabel.h"
#include "os/Registry.h"
#include "panel/About.h"
#include "settings/Settings.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"
#include "ui/UrlOpener.h"

namespace {

// Each test starts from a fresh state folder; forms made by Open are kept in forms_, so they stay
// alive through all of the test's checks and are destroyed with the fixture.
class AboutBox : public GuiTest {
protected:
    AboutBox() { UseFreshStateFolder(); }

    // The stored "DebugLevel" (none: the value is not there).
    static std::optional<int32_t> DebugLevel()
    {
        // Both a missing settings key and a missing "DebugLevel" value give std::nullopt, so the
        // tests can tell "deleted" apart from a stored 0.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(SettingsKey) || !reg.ValueExists("DebugLevel"))
            return std::nullopt;
        return reg.ReadInteger("DebugLevel");
    }
    // Write runs only after the key is open. A failed ASSERT_TRUE here returns from this helper
    // alone, so the calling test goes on.
    static void StoreDebugLevel(const std::function<void(TRegistry&)>& Write)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        Write(reg);
    }
    TAboutForm* Open()
    {
        // The form gets no parent; forms_ owns it so that the pointer handed back stays valid.
        auto* about = NewForm<TAboutForm>(nullptr);
        forms_.emplace_back(about);
        about->Show();
        return about;
    }
    static void DoubleClick(TAboutForm* About, Qt::KeyboardModifiers Modifiers)
    {
        // The point (300, 240) of the client widget is where the tests double click the box's
        // background. The last test shows that a label there does not count.
        QTest::mouseDClick(About->ClientWidget(), Qt::LeftButton, Modifiers, QPoint(300, 240));
    }

private:
    std::vector<std::unique_ptr<TAboutForm>> forms_;
};

TEST_F(AboutBox, ShowsTheProgramsVersionBlockAndOpensItsLinks)
{
    TAboutForm* about = Open();
    EXPECT_EQ(about->Caption(), "About...");
    EXPECT_EQ(about->InfoLabel1->Text(), "Tikkora");
    EXPECT_TRUE(std::regex_match(about->InfoLabel2->Text(), std::regex(R"(\d+\.\d+\.\d+)"))) << about->InfoLabel2->Text();
    EXPECT_TRUE(std::regex_match(about->InfoLabel4->Text(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << about->InfoLabel4->Text();
    EXPECT_NE(about->InfoLabel5->Text().find("Copyright"), std::string::npos);

    std::vector<std::string> opened;
    // The hook records each URL and reports success instead of opening it. It is cleared before
    // the check so that later code opens links normally.
    SetUrlOpenerHook([&](const std::string& Url) {
        opened.push_back(Url);
        return true;
    });
    for (TControl* link : std::initializer_list<TControl*>{about->WebLink, about->MailLink, about->LogoImage})
        QTest::mouseClick(link->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    SetUrlOpenerHook(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{ProductWebsite, ProductMail, ProductWebsite}));
}

TEST_F(AboutBox, TheDebugLabelShowsWhileALevelAboveNoneIsStored)
{
    // The "a text" case stores the string "9". It must not show the label even though it reads as
    // a level above zero.
    struct {
        const char* Stored;
        std::function<void(TRegistry&)> Write;
        bool Shown;
    } const cases[] = {
        {"nothing", nullptr, false},
        {"5", [](TRegistry& Reg) { Reg.WriteInteger("DebugLevel", 5); }, true},
        {"1", [](TRegistry& Reg) { Reg.WriteInteger("DebugLevel", 1); }, true},
        {"0", [](TRegistry& Reg) { Reg.WriteInteger("DebugLevel", 0); }, false},
        {"-1", [](TRegistry& Reg) { Reg.WriteInteger("DebugLevel", -1); }, false},
        {"a text", [](TRegistry& Reg) { Reg.WriteString("DebugLevel", "9"); }, false},
    };
    for (const auto& c : cases) {
        // Without a fresh folder per case, the level written by the previous case would still be
        // stored for the next one.
        UseFreshStateFolder();
        if (c.Write)
            StoreDebugLevel(c.Write);
        EXPECT_EQ(Open()->DebugLabel->Visible(), c.Shown) << c.Stored;
    }
}

TEST_F(AboutBox, ShiftCtrlDoubleClickTurnsTheDebugLevelOnAndOff)
{
    StoreDebugLevel([](TRegistry& Reg) { Reg.WriteInteger("DebugLevel", 5); });
    TAboutForm* about = Open();
    ASSERT_TRUE(about->DebugLabel->Visible());

    // No modifier, Shift alone and Ctrl alone each leave the stored 5 and the label as they were.
    for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                       Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        DoubleClick(about, held);
        EXPECT_EQ(DebugLevel(), 5) << "without both keys nothing changes";
        EXPECT_TRUE(about->DebugLabel->Visible());
    }
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    // With both keys held, the level goes 5, then nothing stored, then 1, then nothing stored
    // again: a switch between "absent" and 1.
    DoubleClick(about, both);
    EXPECT_EQ(DebugLevel(), std::nullopt) << "a level above 1 is deleted, not set to 1";
    EXPECT_FALSE(about->DebugLabel->Visible());
    DoubleClick(about, both);
    EXPECT_EQ(DebugLevel(), 1);
    EXPECT_TRUE(about->DebugLabel->Visible());
    DoubleClick(about, both);
    EXPECT_EQ(DebugLevel(), std::nullopt);
    EXPECT_FALSE(about->DebugLabel->Visible());

    // InfoLabel5 gets the same double click with both keys held while nothing is stored. The level
    // must stay absent.
    QTest::mouseDClick(about->InfoLabel5->Widget(), Qt::LeftButton, both, QPoint(3, 3));
    EXPECT_EQ(DebugLevel(), std::nullopt) << "only the box's background switches";
}

} // namespace
