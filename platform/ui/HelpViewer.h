#pragma once
// The help window: the contents, the keyword index and the full-text search in tabs beside the page
// shown. One window per viewer, brought to the front by every request; a request for another help
// file (another language) replaces the window's help in place. The window's own texts (its title, the
// tabs) come from the help file, so they are in the help's language.
//
// Qt's help engine needs a collection file it may write (its search index lives beside it), which an
// installed program folder is not: each window keeps one in a temporary folder of its own and
// registers the help file there.
//
// Widgets by object name, for tests: "Tabs" (contents, index, search), "Contents", "IndexFilter",
// "Index", "SearchText", "SearchResults", "Page" (a QTextBrowser).

#include <memory>
#include <string>

#include "HelpRouter.h"

class QWidget;
class THelpWindow;

class THelpViewer : public THelpDisplay {
public:
    THelpViewer();
    ~THelpViewer() override;

    void ShowContents(const std::string& HelpFile) override;
    void ShowTopic(const std::string& HelpFile, const std::string& Topic) override;
    void ShowKeyword(const std::string& HelpFile, const std::string& Keyword) override;
    // Runs a full-text search in the help file and shows the search tab; the results fill in once
    // the search has run.
    void Search(const std::string& HelpFile, const std::string& Text);

    // The window, once a request opened one.
    QWidget* Window() const;

private:
    // The window on HelpFile, made or switched when needed; null (with a line on standard error)
    // when the file cannot be read as help.
    THelpWindow* Open(const std::string& HelpFile);

    std::unique_ptr<THelpWindow> window_;
};
