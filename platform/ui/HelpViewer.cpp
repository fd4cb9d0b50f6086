/*
 * Shows Qt help in one window per viewer. THelpWindow registers the help file in a private,
 * writable collection inside a temporary folder, and ties the engine's contents, index and search
 * widgets to a browser that reads pages only through the engine. Keyword and search requests that
 * arrive before the keyword index or the search index is built are held and replayed when the
 * build finishes. THelpViewer keeps its window for repeated requests on the same file and replaces
 * it, keeping its geometry, for another file.
 */
#include "HelpViewer.h"

#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// The page the contents open on.
const char* const StartPage = "index.html";

// Tab positions in the order the constructor adds them (contents, index, search); changing the
// order of the addTab calls breaks these.
enum { ContentsTab, IndexTab, SearchTab };

// Pages, style sheets and pictures come from the help file alone.
class THelpBrowser : public QTextBrowser {
public:
    THelpBrowser(QHelpEngine* Engine, QWidget* Parent) : QTextBrowser(Parent), engine_(Engine) {}

    // Relative links resolve against the current page; only qthelp URLs are read, from the engine,
    // and any other scheme loads nothing.
    QVariant loadResource(int, const QUrl& Name) override
    {
        const QUrl url = Name.isRelative() ? source().resolved(Name) : Name;
        return url.scheme() == "qthelp" ? QVariant(engine_->fileData(url)) : QVariant();
    }

private:
    QHelpEngine* engine_;
};

} // namespace

class THelpWindow : public QWidget {
public:
    explicit THelpWindow(const QString& HelpFile);
    ~THelpWindow() override;

    const QString& HelpFile() const { return helpFile_; }
    // The help engine took the file.
    bool Ready() const { return ready_; }
    QString Error() const { return engine_->error(); }

    void ShowContents();
    void ShowTopic(const QString& Topic);
    void ShowKeyword(const QString& Keyword);
    void Search(const QString& Text);
    void BringToFront();

private:
    QString Text(const char* Name, const char* Otherwise) const;
    // A tab of a line to type in above a list; returns the line.
    QLineEdit* AddLookupTab(const char* LineName, QWidget* List, const QString& Caption);
    void ShowPage(const QUrl& Url);
    QUrl StartUrl() const;
    // The index entry a keyword stands for: the entry itself, else the first that begins with it,
    // else the first that holds it.
    QString IndexEntry(const QString& Keyword) const;
    void ApplyKeyword();
    void RunSearch();
    void ShowSearchResults(int Count);

    QString helpFile_;
    // Declared before engine_, so the temporary folder exists when the engine is built in the
    // initializer list with a collection path inside it.
    QTemporaryDir collection_;
    QHelpEngine* engine_;
    bool ready_ = false;
    QTabWidget* tabs_;
    QLineEdit* indexFilter_;
    QLineEdit* searchText_;
    QListWidget* searchResults_;
    THelpBrowser* page_;
    // A keyword waiting for the index to be built, and whether it is.
    QString pendingKeyword_;
    bool keywordPending_ = false;
    bool indexReady_ = false;
    // The text searched last; it is searched again whenever the search index has been rebuilt (Qt
    // may build it more than once after the help file was registered).
    QString searched_;
    bool indexing_ = false;
};

THelpWindow::THelpWindow(const QString& HelpFile)
    : helpFile_(HelpFile), engine_(new QHelpEngine(collection_.filePath("help.qhc"), this))
{
    engine_->setReadOnly(false); // the collection is ours
    // All three steps must succeed: a valid temporary folder, the collection set up, and the file
    // registered; the && chain stops at the first failure.
    ready_ = collection_.isValid() && engine_->setupData() && engine_->registerDocumentation(HelpFile);

    setWindowTitle(Text("WindowTitle", "Help"));
    tabs_ = new QTabWidget;
    tabs_->setObjectName("Tabs");

    QHelpContentWidget* contents = engine_->contentWidget();
    contents->setObjectName("Contents");
    contents->setHeaderHidden(true);
    tabs_->addTab(contents, Text("Contents", "Contents"));

    QHelpIndexWidget* index = engine_->indexWidget();
    index->setObjectName("Index");
    indexFilter_ = AddLookupTab("IndexFilter", index, Text("Index", "Index"));
    searchResults_ = new QListWidget;
    searchResults_->setObjectName("SearchResults");
    searchText_ = AddLookupTab("SearchText", searchResults_, Text("Search", "Search"));

    page_ = new THelpBrowser(engine_, this);
    page_->setObjectName("Page");

    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(page_);
    // Extra width on resize goes to the page; 260 and 640 are only the starting pane widths.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    resize(900, 620);

    connect(contents, &QHelpContentWidget::linkActivated, this, &THelpWindow::ShowPage);
    // Once the contents exist, re-showing the current page selects its contents entry, which the
    // start page set in the constructor could not do earlier.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this, [this] { ShowPage(page_->source()); });
    connect(indexFilter_, &QLineEdit::textChanged, index, [index](const QString& Text) { index->filterIndices(Text); });
    connect(indexFilter_, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this, [this](const QHelpLink& Link) { ShowPage(Link.url); });
    // Several topics under one entry: the first (the help's entries name one page each).
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& Links) { ShowPage(Links.first().url); });
    // The keyword index builds asynchronously; a keyword asked for before this signal waits in
    // pendingKeyword_ until this runs it.
    connect(engine_->indexModel(), &QHelpIndexModel::indexCreated, this, [this] {
        indexReady_ = true;
        ApplyKeyword();
    });
    connect(searchText_, &QLineEdit::returnPressed, this, [this] { Search(searchText_->text()); });
    connect(searchResults_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* Item) { ShowPage(Item->data(Qt::UserRole).toUrl()); });
    QHelpSearchEngine* search = engine_->searchEngine();
    connect(search, &QHelpSearchEngine::indexingStarted, this, [this] { indexing_ = true; });
    // Any text searched while indexing ran is searched now, against the rebuilt index.
    connect(search, &QHelpSearchEngine::indexingFinished, this, [this] {
        indexing_ = false;
        RunSearch();
    });
    connect(search, &QHelpSearchEngine::searchingFinished, this, &THelpWindow::ShowSearchResults);

    // The widgets are built either way, but only a registered file gets a start page and index
    // builds, so Open can still discard a failed window.
    if (ready_) {
        page_->setSource(StartUrl());
        engine_->contentModel()->createContents(QString());
        engine_->indexModel()->createIndex(QString());
        // Set before reindexing starts, so a Search made before indexingStarted arrives still
        // waits for the index.
        indexing_ = true;
        search->reindexDocumentation();
    }
}

THelpWindow::~THelpWindow()
{
    delete engine_; // it and its indexing thread end before their folder goes
}

// Reads the help file's metadata entry Name; when it is missing or empty the fallback is used, for
// example no WindowTitle gives "Help".
QString THelpWindow::Text(const char* Name, const char* Otherwise) const
{
    const QString text = QHelpEngineCore::metaData(helpFile_, Name).toString();
    return text.isEmpty() ? Otherwise : text;
}

QLineEdit* THelpWindow::AddLookupTab(const char* LineName, QWidget* List, const QString& Caption)
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* line = new QLineEdit;
    line->setObjectName(LineName);
    line->setPlaceholderText(Text("LookFor", "Look for:"));
    layout->addWidget(line);
    layout->addWidget(List);
    tabs_->addTab(tab, Caption);
    return line;
}

// Empty URLs are ignored. setSource is skipped for the page already shown, so a repeat call only
// re-selects the contents entry; a URL not in the contents leaves the selection as it was.
void THelpWindow::ShowPage(const QUrl& Url)
{
    if (Url.isEmpty())
        return;
    if (page_->source() != Url)
        page_->setSource(Url);
    auto* contents = engine_->contentWidget();
    const QModelIndex item = contents->indexOf(Url);
    if (item.isValid())
        contents->setCurrentIndex(item);
}

void THelpWindow::ShowContents()
{
    tabs_->setCurrentIndex(ContentsTab);
    ShowPage(StartUrl());
}

QUrl THelpWindow::StartUrl() const
{
    return QUrl("qthelp://" + QHelpEngineCore::namespaceName(helpFile_) + "/doc/" + StartPage);
}

void THelpWindow::ShowTopic(const QString& Topic)
{
    // Topic is matched against the identifiers the help file declares; an unknown topic logs a
    // line and falls back to the contents.
    const QList<QHelpLink> links = engine_->documentsForIdentifier(Topic);
    if (links.isEmpty()) {
        std::fprintf(stderr, "help: %s has no topic %s\n", qPrintable(helpFile_), qPrintable(Topic));
        ShowContents();
        return;
    }
    tabs_->setCurrentIndex(ContentsTab);
    ShowPage(links.first().url);
}

void THelpWindow::ShowKeyword(const QString& Keyword)
{
    tabs_->setCurrentIndex(IndexTab);
    indexFilter_->setFocus();
    // Stored even when the index is ready, because ApplyKeyword only applies the pending keyword;
    // a newer keyword replaces one that is still waiting.
    pendingKeyword_ = Keyword;
    keywordPending_ = true;
    if (indexReady_)
        ApplyKeyword();
}

QString THelpWindow::IndexEntry(const QString& Keyword) const
{
    const QStringList entries = engine_->indexModel()->stringList();
    for (const QString& entry : entries)
        if (entry.compare(Keyword, Qt::CaseInsensitive) == 0)
            return entry;
    // With entries "Network" and "Network time", the keyword "net" matches neither exactly, so the
    // first prefix match, "Network", is returned.
    for (const QString& entry : entries)
        if (entry.startsWith(Keyword, Qt::CaseInsensitive))
            return entry;
    for (const QString& entry : entries)
        if (entry.contains(Keyword, Qt::CaseInsensitive))
            return entry;
    return QString();
}

void THelpWindow::ApplyKeyword()
{
    if (!keywordPending_)
        return;
    // Cleared first so that a later indexCreated does not apply the same keyword again.
    keywordPending_ = false;
    // Setting the text also filters the index through the textChanged connection; an empty keyword
    // stops here with the whole index listed.
    indexFilter_->setText(pendingKeyword_);
    if (pendingKeyword_.isEmpty())
        return;
    const QList<QHelpLink> links = engine_->documentsForKeyword(IndexEntry(pendingKeyword_));
    if (!links.isEmpty())
        ShowPage(links.first().url);
}

void THelpWindow::Search(const QString& Text)
{
    tabs_->setCurrentIndex(SearchTab);
    searchText_->setText(Text);
    // Old results go at once; new ones arrive through searchingFinished.
    searchResults_->clear();
    searched_ = Text;
    // While indexing runs, the text waits in searched_ and indexingFinished starts the search.
    if (!indexing_)
        RunSearch();
}

void THelpWindow::RunSearch()
{
    // An empty text never starts a search, so an indexingFinished before any Search does nothing.
    if (!searched_.isEmpty())
        engine_->searchEngine()->search(searched_);
}

void THelpWindow::ShowSearchResults(int Count)
{
    searchResults_->clear();
    for (const QHelpSearchResult& result : engine_->searchEngine()->searchResults(0, Count)) {
        auto* item = new QListWidgetItem(result.title(), searchResults_);
        // The URL is kept under UserRole so that itemActivated can open the page.
        item->setData(Qt::UserRole, result.url());
    }
    // With no results, a single placeholder item without a URL is listed; activating it passes an
    // empty URL, which ShowPage ignores.
    if (Count == 0)
        new QListWidgetItem(Text("NothingFound", "Nothing found."), searchResults_);
}

void THelpWindow::BringToFront()
{
    // A minimised window is restored; otherwise show() also covers a window that was never shown.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

THelpViewer::THelpViewer() = default;

THelpViewer::~THelpViewer() = default;

QWidget* THelpViewer::Window() const { return window_.get(); }

THelpWindow* THelpViewer::Open(const std::string& HelpFile)
{
    const QString file = QString::fromStdString(HelpFile);
    // Same file: the existing window is kept, with its current page, tab and search.
    if (window_ && window_->HelpFile() == file)
        return window_.get();
    auto window = std::make_unique<THelpWindow>(file);
    // A window that failed is dropped and any previous window stays in place.
    if (!window->Ready()) {
        std::fprintf(stderr, "help: cannot read the help file %s: %s\n", HelpFile.c_str(), qPrintable(window->Error()));
        return nullptr;
    }
    if (window_)
        window->setGeometry(window_->geometry());
    // The new window takes the old one's position and size; assigning window_ destroys the old
    // window.
    window_ = std::move(window);
    return window_.get();
}

void THelpViewer::ShowContents(const std::string& HelpFile)
{
    // Each request opens or switches the window, performs the request, then raises the window;
    // nothing happens when the file cannot be read as help.
    if (THelpWindow* window = Open(HelpFile)) {
        window->ShowContents();
        window->BringToFront();
    }
}

void THelpViewer::ShowTopic(const std::string& HelpFile, const std::string& Topic)
{
    if (THelpWindow* window = Open(HelpFile)) {
        window->ShowTopic(QString::fromStdString(Topic));
        window->BringToFront();
    }
}

void THelpViewer::ShowKeyword(const std::string& HelpFile, const std::string& Keyword)
{
    if (THelpWindow* window = Open(HelpFile)) {
        window->ShowKeyword(QString::fromStdString(Keyword));
        window->BringToFront();
    }
}

void THelpViewer::Search(const std::string& HelpFile, const std::string& Text)
{
    if (THelpWindow* window = Open(HelpFile)) {
        window->Search(QString::fromStdString(Text));
        window->BringToFront();
    }
}
