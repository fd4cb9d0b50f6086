/*
 * Wraps Qt widgets as the class library's common controls. The list view is a QTreeWidget whose
 * header item holds the column captions and whose top-level rows are the items. The page control
 * is a QTabWidget; each tab sheet adds its own widget as a tab and enters itself in pages_. The
 * status bar is a QStatusBar with one stretched simple label plus a label per panel, and
 * ShowPanels chooses which of them show. The column, item and panel wrappers are kept in
 * unique_ptr vectors and refer to Qt objects owned by the widgets.
 */
#include "ComCtrls.h"

#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "Forms.h"

namespace {
// QString::fromStdString reads the bytes as UTF-8, the library's text.
QString Q(const std::string& S) { return QString::fromStdString(S); }
} // namespace

std::string TListColumn::Caption() const { return view_.Tree()->headerItem()->text(index_).toStdString(); }

void TListColumn::SetCaption(const std::string& Value) { view_.Tree()->headerItem()->setText(index_, Q(Value)); }

int TListColumn::Width() const { return view_.Tree()->columnWidth(index_); }

void TListColumn::SetWidth(int Value) { view_.Tree()->setColumnWidth(index_, Value); }

// The new column's index is the old count: with 2 columns, it gets index 2 and the tree 3 columns.
TListColumn& TListColumns::Add()
{
    const int index = Count();
    view_.Tree()->setColumnCount(index + 1);
    view_.Tree()->headerItem()->setText(index, QString());
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(view_, index)));
    return *columns_.back();
}

std::string TListItem::Caption() const { return item_.text(0).toStdString(); }

void TListItem::SetCaption(const std::string& Value) { item_.setText(0, Q(Value)); }

// Column 0 is the caption, so the sub-items start at column 1.
std::vector<std::string> TListItem::SubItems() const
{
    std::vector<std::string> texts;
    for (int i = 1; i < item_.columnCount(); ++i)
        texts.push_back(item_.text(i).toStdString());
    return texts;
}

// Value[0] goes to column 1; columns beyond Value keep their texts.
void TListItem::SetSubItems(const std::vector<std::string>& Value)
{
    for (size_t i = 0; i < Value.size(); ++i)
        item_.setText(static_cast<int>(i) + 1, Q(Value[i]));
}

TListItem& TListItems::Add()
{
    // Constructing the item with the tree as parent appends it as a top-level row that the tree
    // owns.
    auto* row = new QTreeWidgetItem(view_.Tree());
    items_.push_back(std::unique_ptr<TListItem>(new TListItem(*row)));
    return *items_.back();
}

void TListItems::Clear()
{
    // The wrappers go first, while the rows they refer to still exist; tree->clear() deletes the
    // rows.
    items_.clear();
    view_.Tree()->clear();
}

TListView::TListView(TComponent* Owner) : TWinControl(Owner)
{
    auto* tree = new QTreeWidget;
    // A flat list with no columns at first; columns come only from Add.
    tree->setRootIsDecorated(false);
    tree->setColumnCount(0);
    tree->header()->setStretchLastSection(false);
    SetWidget(tree);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView() = default;

QTreeWidget* TListView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

TTabSheet::TTabSheet(TComponent* Owner) : TWinControl(Owner) { SetWidget(new QWidget); }

std::string TTabSheet::Text() const
{
    // Off a page control, the caption is the control's own text; on one, it is read from its tab.
    if (!pageControl_)
        return TWinControl::Text();
    const int index = pageControl_->Tabs()->indexOf(Widget());
    return pageControl_->Tabs()->tabText(index).toStdString();
}

void TTabSheet::SetText(const std::string& Value)
{
    TWinControl::SetText(Value);
    if (pageControl_)
        pageControl_->Tabs()->setTabText(pageControl_->Tabs()->indexOf(Widget()), Q(Value));
}

void TTabSheet::SetPageControl(TPageControl* Value)
{
    // The caption is read before the tab is removed, because Text() reads it from that tab.
    const std::string caption = Text();
    if (pageControl_) {
        // removeTab leaves the widget alive, so the page can move to another control.
        pageControl_->Tabs()->removeTab(pageControl_->Tabs()->indexOf(Widget()));
        std::erase(pageControl_->pages_, this);
    }
    pageControl_ = Value;
    if (Value) {
        Value->Tabs()->addTab(Widget(), Q(caption));
        Value->pages_.push_back(this);
    }
}

TPageControl::TPageControl(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new QTabWidget);
    SetBounds(0, 0, 289, 193);
}

QTabWidget* TPageControl::Tabs() const { return static_cast<QTabWidget*>(Widget()); }

int TPageControl::PageCount() const { return static_cast<int>(pages_.size()); }

TTabSheet* TPageControl::ActivePage() const
{
    // Matched by widget; null when the current tab belongs to no listed page.
    for (TTabSheet* page : pages_)
        if (page->Widget() == Tabs()->currentWidget())
            return page;
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* Page)
{
    // A null page or a page of another control changes nothing.
    if (Page && Page->PageControl() == this)
        Tabs()->setCurrentWidget(Page->Widget());
}

std::string TStatusPanel::Text() const { return label_.text().toStdString(); }

void TStatusPanel::SetText(const std::string& Value) { label_.setText(Q(Value)); }

// The panel's width is kept as the label's minimum width.
int TStatusPanel::Width() const { return label_.minimumWidth(); }

void TStatusPanel::SetWidth(int Value) { label_.setMinimumWidth(Value); }

TStatusBar::TStatusBar(TComponent* Owner) : TWinControl(Owner)
{
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(false);
    simpleLabel_ = new QLabel;
    simpleLabel_->setTextFormat(Qt::PlainText);
    // Stretch factor 1 lets the simple text take the bar's free width.
    bar->addWidget(simpleLabel_, 1);
    SetWidget(bar);
    ShowPanels();
}

TStatusBar::~TStatusBar() = default;

QStatusBar* TStatusBar::Bar() const { return static_cast<QStatusBar*>(Widget()); }

void TStatusBar::SetParent(TWinControl* Parent)
{
    TWinControl::SetParent(Parent);
    if (auto* form = dynamic_cast<TCustomForm*>(Parent)) {
        // On a form, the bar becomes the QMainWindow's status bar, and the form then sizes its
        // client area anew.
        static_cast<QMainWindow*>(form->Widget())->setStatusBar(Bar());
        form->ApplyClientSize();
    }
}

void TStatusBar::SetSimplePanel(bool Value)
{
    simplePanel_ = Value;
    ShowPanels();
}

std::string TStatusBar::SimpleText() const { return simpleLabel_->text().toStdString(); }

void TStatusBar::SetSimpleText(const std::string& Value) { simpleLabel_->setText(Q(Value)); }

TStatusPanel& TStatusBar::AddPanel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::StyledPanel);
    Bar()->addWidget(label);
    panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(*label)));
    ShowPanels();
    return *panels_.back();
}

void TStatusBar::ShowPanels()
{
    // The simple label shows in simple mode or while there are no panels; the panels show only
    // outside simple mode. With two panels and SimplePanel false, the label hides and both panels
    // show.
    simpleLabel_->setVisible(simplePanel_ || panels_.empty());
    for (auto& panel : panels_)
        panel->label_.setVisible(!simplePanel_);
}
