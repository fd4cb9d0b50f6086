/*
 * Tests the tray icon's fallback and signal wiring, the URL opener's scheme filter, and the link
 * labels that use that opener. The fixture's destructor clears the availability override, so a
 * value forced by one test does not carry into later ones. SetUrlOpenerHook swaps the desktop
 * handoff for a recorder that returns true, so OpenUrl's result shows only whether its filter let
 * the address through. Each test that sets the hook clears it at its end.
 */
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/TrayIcon.h"
#include "ui/UrlOpener.h"

namespace {

class TrayIcon : public GuiTest {
protected:
    ~TrayIcon() override { TTrayIcon::SetAvailableForTest(std::nullopt); }
};

TEST_F(TrayIcon, WithoutATrayHidingMinimisesSoThatTheFormStaysReachable)
{
    EXPECT_FALSE(TTrayIcon::Available()) << "the offscreen platform has no tray";
    TTrayIcon tray(nullptr);
    TForm* started = NewForm<TForm>(App.get()); // as with -tray: never shown before
    // With no tray, HideForm keeps the form visible and minimises it instead, since there would be
    // no icon to bring it back. ShowForm restores the form to normal.
    tray.HideForm(started);
    EXPECT_TRUE(started->Visible());
    EXPECT_EQ(started->WindowState(), wsMinimized);
    tray.ShowForm(started);
    EXPECT_EQ(started->WindowState(), wsNormal);

    // Forcing availability on makes HideForm take the tray path: the form is hidden and the icon
    // is shown.
    TTrayIcon::SetAvailableForTest(true);
    TForm* hidden = NewForm<TForm>(App.get());
    hidden->Show();
    tray.HideForm(hidden);
    EXPECT_FALSE(hidden->Visible());
    EXPECT_TRUE(tray.Visible());
    tray.ShowForm(hidden);
    EXPECT_TRUE(hidden->Visible());
    EXPECT_EQ(hidden->WindowState(), wsNormal);
}

TEST_F(TrayIcon, TheHintShowsItsLinesAsTheyStandAndADoubleClickRunsTheDefaultItem)
{
    TTrayIcon tray(nullptr);
    // The hint has a CRLF and text that looks like markup. The tooltip must show it literally, so
    // parsing the tooltip as HTML has to give back the plain text, with the CRLF as a single
    // newline and <b> and & kept as they are.
    tray.SetHint("Last update: 12.12.2026 12:00:00\r\nSNTP: <b>x</b> & co");
    QTextDocument shown;
    shown.setHtml(tray.Icon()->toolTip());
    EXPECT_EQ(shown.toPlainText().toStdString(), "Last update: 12.12.2026 12:00:00\nSNTP: <b>x</b> & co");

    TPopupMenu menu(nullptr);
    std::vector<std::string> clicked;
    for (const char* caption : {"&Open", "Exit"}) {
        auto* item = new TMenuItem(App.get());
        item->SetCaption(caption);
        // Each item records its own caption when clicked.
        item->OnClick = [&clicked, item](TObject*) { clicked.push_back(item->Caption()); };
        menu.Items().Add(item);
    }
    tray.SetPopupMenu(&menu);
    EXPECT_EQ(tray.Icon()->contextMenu(), menu.Menu());
    // There are three double clicks. The first, with no default item, does nothing. The second
    // runs the default item's OnClick. The third, with OnDblClick set, goes only to that handler,
    // so "&Open" is recorded just once.
    emit tray.Icon()->activated(QSystemTrayIcon::DoubleClick); // no default item: nothing
    menu.Items().Items(0)->SetDefault(true);
    emit tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    int doubleClicks = 0;
    tray.OnDblClick = [&](TObject*) { ++doubleClicks; };
    emit tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(clicked, std::vector<std::string>{"&Open"});
    EXPECT_EQ(doubleClicks, 1);
}

TEST(UrlOpener, OnlyWebAndMailAddressesGoToTheDesktop)
{
    std::vector<std::string> opened;
    SetUrlOpenerHook([&](const std::string& Url) {
        opened.push_back(Url);
        return true;
    });
    // Only http or https addresses (in any letter case) with a host, and mailto addresses with a
    // recipient, are accepted. File URLs, bare paths, bare hosts, other schemes, addresses
    // containing a line break, and empty or scheme-only strings are refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://tikkora.example/", true},
        {"HTTP://tikkora.example/download?x=1", true},
        {"mailto:support@tikkora.example", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"tikkora.example", false},
        {"http://", false},
        {"javascript:alert(1)", false},
        {"https://tikkora.example/\nrm -rf /", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [url, opens] : cases)
        EXPECT_EQ(OpenUrl(url), opens) << url;
    // Three hook calls for the three accepted cases show that refused addresses never reach the
    // opener.
    EXPECT_EQ(opened.size(), 3u);
    SetUrlOpenerHook(nullptr);
}

// The about box's links: a click opens the label's address, or runs its OnClick in its place.
TEST_F(TrayIcon, ALinkLabelOpensItsAddressUnlessItHasAClickHandler)
{
    std::vector<std::string> opened;
    SetUrlOpenerHook([&](const std::string& Url) {
        opened.push_back(Url);
        return true;
    });
    TForm* form = NewForm<TForm>(App.get());
    auto* link = new TLinkLabel(form);
    link->SetParent(form);
    link->SetCaption("support@tikkora.example");
    link->URL = "mailto:support@tikkora.example";
    form->Show();
    QTest::mouseClick(link->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:support@tikkora.example"});

    int clicks = 0;
    // Once OnClick is set it runs in place of opening, so opened still holds the one address from
    // before.
    link->OnClick = [&](TObject*) { ++clicks; };
    QTest::mouseClick(link->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(opened.size(), 1u);
    SetUrlOpenerHook(nullptr);
}

} // namespace
