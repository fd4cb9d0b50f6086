// The help router and window on the help files the build makes (a copy of Help/ beside this test
// program, as beside the GUI programs).

#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <fstream>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/HelpRouter.h"
#include "ui/HelpViewer.h"

namespace {

using Help = GuiTest;

// HelpFileName turns one of these ids into the path Help/<id>.qch under the program folder.
const char* const English = "00000409";
const char* const German = "00000407";

// Part dereferences Viewer(), so it may be called only after a request has made the viewer. Its
// result is null when no child has that name and type.
template <class T>
T* Part(const THelpRouter& Router, const char* Name)
{
    return Router.Viewer()->Window()->findChild<T*>(Name);
}

// The file name of the page the window shows.
std::string PageShown(const THelpRouter& Router)
{
    // Only the file name of the browser's source is kept. This way the expected page names don't
    // depend on the URL the viewer loads pages from.
    return Part<QTextBrowser>(Router, "Page")->source().fileName().toStdString();
}

TEST_F(Help, EveryTopicNameOfTheProgramsOpensItsPageInEachLanguage)
{
    const struct {
        const char* Topic;
        const char* Page;
    } topics[] = {
        // the F1 topics of the panel
        {"MainWindow", "main-window.html"},
        {"GeneralSettings", "settings-general.html"},
        {"TimeSource", "settings-time-source.html"},
        {"Network", "settings-network.html"},
        {"Notification", "settings-notification.html"},
        {"EventLog", "settings-event-log.html"},
        {"ServerMode", "settings-server-mode.html"},
        {"SelectServer", "server-list.html"},
        {"TestServer", "server-test.html"},
        // the forms
        {"TikkoraPanel", "main-window.html"},
        {"OptionForm", "settings.html"},
        {"HostForm", "server-list.html"},
        {"EditHostForm", "host-editor.html"},
        {"AboutForm", "about.html"},
        {"WizardForm", "wizard.html"},
        // the wizard's pages
        {"WizardForm.WelcomeTab", "wizard-welcome.html"},
        {"WizardForm.NetworkTab", "wizard-network.html"},
        {"WizardForm.SourceTab", "wizard-time-source.html"},
        {"WizardForm.HostTab", "wizard-time-server.html"},
        {"WizardForm.ServerTab", "wizard-server-mode.html"},
        {"WizardForm.FinalTab", "wizard-complete.html"},
    };
    const struct {
        const char* Id;
        const char* Title;
    } languages[] = {{English, "Tikkora Help"}, {German, "Tikkora-Hilfe"}};
    // One router serves both languages, so the title checked after each language loop comes from
    // the window switched to that language.
    THelpRouter router(nullptr);
    for (const auto& language : languages) {
        router.HelpFile = HelpFileName(language.Id);
        for (const auto& t : topics) {
            // The test stops at the first failing topic, because after a failed request Viewer()
            // may be null and Part would dereference it.
            ASSERT_TRUE(router.ShowTopic(t.Topic)) << t.Topic;
            EXPECT_EQ(PageShown(router), t.Page) << language.Id << " " << t.Topic;
            // Text in the browser shows that the page was loaded, not only named in its source.
            EXPECT_FALSE(Part<QTextBrowser>(router, "Page")->toPlainText().isEmpty()) << t.Topic;
        }
        EXPECT_EQ(router.Viewer()->Window()->windowTitle().toStdString(), language.Title);
    }
}

TEST_F(Help, KeywordsLeadToTheirPagesThroughTheIndex)
{
    const struct {
        const char* Language;
        const char* Keyword;
        const char* Page;
    } cases[] = {
        {English, "Proxy", "settings-network.html"},
        {English, "socks", "settings-network.html"},     // the beginning of an entry, in any case
        {English, "hosts.dat", "server-list.html"},
        {English, "limits", "settings-general.html"},     // a word inside an entry
        {German, "Klänge", "settings-notification.html"},
        {German, "Dienst stoppen", "commands.html"},
    };
    THelpRouter router(nullptr);
    for (const auto& c : cases) {
        router.HelpFile = HelpFileName(c.Language);
        ASSERT_TRUE(router.ShowKeyword(c.Keyword));
        // The keyword goes through the index, and the page is shown after ShowKeyword returns, so
        // the check waits up to 10 s. On a timeout the message names the page that was shown
        // instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return PageShown(router) == c.Page; }, 10000))
            << c.Keyword << ": " << PageShown(router);
        // After every keyword the window stands on tab 1, the same tab the empty keyword below
        // opens as the index.
        EXPECT_EQ(Part<QTabWidget>(router, "Tabs")->currentIndex(), 1) << c.Keyword;
    }
    // "Search for Help on...": the index with nothing typed, the page left as it was.
    ASSERT_TRUE(router.ShowKeyword(""));
    EXPECT_EQ(Part<QTabWidget>(router, "Tabs")->currentIndex(), 1);
    // The empty keyword changes no page, so the last case's commands.html stays.
    EXPECT_EQ(PageShown(router), "commands.html");
}

TEST_F(Help, FullTextSearchFindsPagesByAnyWordOfTheirText)
{
    THelpRouter router(nullptr);
    router.HelpFile = HelpFileName(English);
    ASSERT_TRUE(router.ShowContents());
    EXPECT_EQ(PageShown(router), "index.html");
    auto* results = Part<QListWidget>(router, "SearchResults");
    // Each search result keeps its page URL in Qt::UserRole, and found lists those URLs' file
    // names in row order.
    auto found = [&] {
        std::vector<std::string> pages;
        for (int i = 0; i < results->count(); ++i)
            pages.push_back(results->item(i)->data(Qt::UserRole).toUrl().fileName().toStdString());
        return pages;
    };
    // The search index is built after the help opened: the results come once it is.
    router.Viewer()->Search(router.HelpFile, "encrypted");
    // Exactly one page must match. The long wait covers the search index, which is built only
    // after the help opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return found() == std::vector<std::string>{"settings-network.html"}; }, 20000))
        << found().size();
    // Emitting itemActivated acts as the user choosing the first result, and the window answers by
    // showing that page.
    emit results->itemActivated(results->item(0));
    EXPECT_EQ(PageShown(router), "settings-network.html");

    router.Viewer()->Search(router.HelpFile, "xylophone");
    // A word that no page holds still gives one row, "Nothing found.". That row is what ends this
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->count() > 0; }, 20000));
    EXPECT_EQ(results->item(0)->text().toStdString(), "Nothing found.");
    EXPECT_EQ(results->count(), 1);
}

TEST_F(Help, ALanguageWithoutHelpOpensNothingAndSaysSo)
{
    THelpRouter router(nullptr);
    // The id has no help file beside the program, and the empty string stands for no file name at
    // all. In both cases every request must fail, print a "help: " line and create no viewer.
    for (const std::string& file : {HelpFileName("0000040C"), std::string()}) {
        router.HelpFile = file;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(router.ShowContents());
        EXPECT_FALSE(router.ShowTopic("MainWindow"));
        EXPECT_FALSE(router.ShowKeyword("Proxy"));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("help: "), std::string::npos) << file;
        EXPECT_EQ(router.Viewer(), nullptr) << file;
    }
    EXPECT_EQ(HelpFileName("0000040C"), ProgramFolder() + "Help/0000040C.qch");

    // A file of that name that is no help: nothing opens either.
    router.HelpFile = MakeTestFolder("help") + "/00000409.qch";
    // Writing plain text under a .qch name gives a file that exists but cannot be read as help.
    // The router then does make a viewer, but the viewer has no window.
    std::ofstream(router.HelpFile) << "not a help file\n";
    testing::internal::CaptureStderr();
    router.ShowTopic("MainWindow");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("help: cannot read the help file"), std::string::npos);
    EXPECT_EQ(router.Viewer()->Window(), nullptr);
}

TEST_F(Help, OneWindowBroughtToTheFrontAndSwitchedToAnotherLanguageInPlace)
{
    THelpRouter router(nullptr);
    router.HelpFile = HelpFileName(English);
    ASSERT_TRUE(router.ShowTopic("MainWindow"));
    QWidget* window = router.Viewer()->Window();
    window->move(40, 30);
    // The window is minimized to check that the next request restores it and keeps the same
    // window, rather than opening a second one.
    window->showMinimized();
    ASSERT_TRUE(router.ShowTopic("TestServer"));
    EXPECT_EQ(router.Viewer()->Window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    router.HelpFile = HelpFileName(German);
    // The geometry is taken before switching to German, and the switched window must keep exactly
    // that geometry.
    const QRect place = window->geometry();
    ASSERT_TRUE(router.ShowTopic("TestServer"));
    EXPECT_EQ(router.Viewer()->Window()->windowTitle().toStdString(), "Tikkora-Hilfe");
    EXPECT_EQ(router.Viewer()->Window()->geometry(), place);
    EXPECT_EQ(PageShown(router), "server-test.html");
    EXPECT_EQ(Part<QTextBrowser>(router, "Page")->documentTitle().toStdString(), "Ergebnisse des Servertests");

    // A name the help does not know: the start page, and a line on standard error.
    testing::internal::CaptureStderr();
    // An unknown topic still counts as success. It falls back to index.html and names the topic on
    // standard error.
    ASSERT_TRUE(router.ShowTopic("NoSuchTopic"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NoSuchTopic"), std::string::npos);
    EXPECT_EQ(PageShown(router), "index.html");
}

// Each request is recorded as a line: its kind, then the topic or keyword, then the help file.
// Contents requests carry only the file.
struct RecordingDisplay : THelpDisplay {
    void ShowContents(const std::string& HelpFile) override { Requests.push_back("contents " + HelpFile); }
    void ShowTopic(const std::string& HelpFile, const std::string& Topic) override
    {
        Requests.push_back("topic " + Topic + " " + HelpFile);
    }
    void ShowKeyword(const std::string& HelpFile, const std::string& Keyword) override
    {
        Requests.push_back("keyword " + Keyword + " " + HelpFile);
    }
    std::vector<std::string> Requests;
};

TEST_F(Help, ARecordingDisplayTakesTheRequestsInPlaceOfTheWindow)
{
    RecordingDisplay recording;
    // SetHelpDisplay returns the display it replaces. So nullptr here means none was set before,
    // and setting nullptr at the end hands back the recording.
    ASSERT_EQ(SetHelpDisplay(&recording), nullptr);
    THelpRouter router(nullptr);
    const std::string file = HelpFileName(English);
    router.HelpFile = file;
    router.ShowTopic("TestServer");
    router.ShowKeyword("");
    router.ShowContents();
    // For this id the contents request fails before it reaches the display, so it is missing from
    // the expected list. Its "help: " line is captured only to keep the output quiet.
    router.HelpFile = HelpFileName("0000040C");
    testing::internal::CaptureStderr();
    router.ShowContents();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(SetHelpDisplay(nullptr), &recording);
    EXPECT_EQ(recording.Requests,
              (std::vector<std::string>{"topic TestServer " + file, "keyword  " + file, "contents " + file}));
    // While a display is set, no viewer is made, even for requests that succeed.
    EXPECT_EQ(router.Viewer(), nullptr);
}

} // namespace
