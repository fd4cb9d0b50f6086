#pragma once
// The help of a GUI program: the router that forms ask for help (contents, a topic by name, a
// keyword) and the help file of a language.
//
// The help of one language is one file, Help/<language id>.qch in the program folder (Qt's
// compressed help: pages, table of contents, keyword index, full-text search). Topics are found by
// the names the forms use, which the file carries as identifiers: "MainWindow", "GeneralSettings",
// "TimeSource", "Network", "Notification", "EventLog", "ServerMode", "SelectServer", "TestServer",
// the forms' names ("TikkoraPanel", "OptionForm", "HostForm", "EditHostForm", "AboutForm",
// "WizardForm") and the wizard's pages ("WizardForm.NetworkTab", ...).

#include <memory>
#include <string>

#include "rtl/Component.h"

// The help file of a language id ("00000409"): the data folder (base/Paths.h) + "Help/" + id + ".qch",
// the name matched without regard to case.
std::string HelpFileName(const std::string& LanguageId);

// Where the routers' requests go: the help viewer, or what a test puts in its place.
class THelpDisplay {
public:
    virtual ~THelpDisplay() = default;
    virtual void ShowContents(const std::string& HelpFile) = 0;
    virtual void ShowTopic(const std::string& HelpFile, const std::string& Topic) = 0;
    // An empty keyword opens the index.
    virtual void ShowKeyword(const std::string& HelpFile, const std::string& Keyword) = 0;
};

// Sends the requests of every router to Display (null: back to each router's own viewer) and
// returns the display replaced (null when that was the viewers). The caller keeps ownership.
THelpDisplay* SetHelpDisplay(THelpDisplay* Display);

class THelpViewer;

// A form's help router. Each request opens the help window on HelpFile (or brings it to the front,
// showing the new request) and returns true; when HelpFile is empty or names no file, nothing
// opens, a line on standard error says so and the result is false. (A file that is there but is no
// help opens nothing either; the window says so on standard error.)
class THelpRouter : public TComponent {
public:
    explicit THelpRouter(TComponent* Owner);
    ~THelpRouter() override;

    std::string HelpFile;

    bool ShowContents();
    bool ShowTopic(const std::string& Topic);
    bool ShowKeyword(const std::string& Keyword);

    // The router's own viewer, once a request made one.
    THelpViewer* Viewer() const { return viewer_.get(); }

private:
    THelpDisplay* Display();

    std::unique_ptr<THelpViewer> viewer_;
};
