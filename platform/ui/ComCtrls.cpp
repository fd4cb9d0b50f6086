#include "ComCtrls.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QTreeWidget>

#include "Forms.h"
#include "Guard.h"
#include "rtl/Strings.h"

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }
} // namespace

// Draws a row of a list view over the background its OnCustomDrawItem asks for.
class TListRowDelegate : public QStyledItemDelegate {
public:
    TListRowDelegate(TListView& View, QObject* Parent) : QStyledItemDelegate(Parent), view_(View) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        if (view_.OnCustomDrawItem) {
            TListItem* item = view_.ItemOf(view_.Tree()->topLevelItem(Index.row()));
            TCanvas canvas(*Painter);
            canvas.Brush.Color = clWindow;
            view_.canvas_ = &canvas;
            bool defaultDraw = true;
            Guarded([&] { view_.OnCustomDrawItem(&view_, item, defaultDraw); });
            view_.canvas_ = nullptr;
            if (canvas.Brush.Color != clWindow)
                Painter->fillRect(Option.rect, ColorToQColor(canvas.Brush.Color));
            if (!defaultDraw)
                return;
        }
        QStyledItemDelegate::paint(Painter, Option, Index);
    }

private:
    TListView& view_;
};

std::string TListColumn::Caption() const { return view_.Tree()->headerItem()->text(index_).toStdString(); }

void TListColumn::SetCaption(const std::string& Value) { view_.Tree()->headerItem()->setText(index_, Q(Value)); }

int TListColumn::Width() const { return view_.Tree()->columnWidth(index_); }

void TListColumn::SetWidth(int Value) { view_.Tree()->setColumnWidth(index_, Value); }

void TListColumn::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    view_.ShowPictures();
}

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

std::vector<std::string> TListItem::SubItems() const
{
    std::vector<std::string> texts;
    for (int i = 1; i < item_.columnCount(); ++i)
        texts.push_back(item_.text(i).toStdString());
    return texts;
}

void TListItem::SetSubItems(const std::vector<std::string>& Value)
{
    for (size_t i = 0; i < Value.size(); ++i)
        item_.setText(static_cast<int>(i) + 1, Q(Value[i]));
}

int TListItem::Index() const { return view_.Tree()->indexOfTopLevelItem(&item_); }

void TListItem::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    const TImageList* images = view_.SmallImages();
    item_.setIcon(0, images && Value >= 0 ? QIcon(QPixmap::fromImage(images->Picture(Value))) : QIcon());
}

bool TListItem::Selected() const { return item_.isSelected(); }

void TListItem::SetSelected(bool Value)
{
    if (Value)
        view_.SetSelected(this);
    else
        item_.setSelected(false);
}

TListItem& TListItems::Add()
{
    auto* row = new QTreeWidgetItem(view_.Tree());
    items_.push_back(std::unique_ptr<TListItem>(new TListItem(view_, *row)));
    return *items_.back();
}

void TListItems::Clear()
{
    view_.lastSelected_ = nullptr;
    const QSignalBlocker quiet(view_.Tree());
    view_.Tree()->clear();
    items_.clear();
}

TListView::TListView(TComponent* Owner) : TWinControl(Owner)
{
    auto* tree = new QTreeWidget;
    tree->setRootIsDecorated(false);
    tree->setColumnCount(0);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setItemDelegate(new TListRowDelegate(*this, tree));
    SetWidget(tree);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 250, 150);
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this] { Guarded([this] { SelectionChanged(); }); });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, [this](int Section) {
        Guarded([this, Section] {
            if (OnColumnClick && Section >= 0 && Section < columns_.Count())
                OnColumnClick(this, &columns_.Items(Section));
        });
    });
}

TListView::~TListView() = default;

QTreeWidget* TListView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

TListItem* TListView::ItemOf(const QTreeWidgetItem* Item) const
{
    for (const auto& item : items_.items_)
        if (&item->item_ == Item)
            return item.get();
    return nullptr;
}

TListItem* TListView::Selected() const
{
    const QList<QTreeWidgetItem*> selected = Tree()->selectedItems();
    return selected.isEmpty() ? nullptr : ItemOf(selected.front());
}

void TListView::SetSelected(TListItem* Item)
{
    Tree()->clearSelection();
    if (Item) {
        Item->item_.setSelected(true);
        Tree()->setCurrentItem(&Item->item_);
    }
}

void TListView::SelectionChanged()
{
    TListItem* selected = Selected();
    TListItem* last = lastSelected_;
    if (selected == last)
        return;
    lastSelected_ = selected;
    if (!OnSelectItem)
        return;
    if (last)
        OnSelectItem(this, last, false);
    if (selected)
        OnSelectItem(this, selected, true);
}

void TListView::SetHideSelection(bool Value)
{
    hideSelection_ = Value;
    QPalette palette = Tree()->palette();
    const QPalette standard = QApplication::palette(Tree());
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, standard.color(Value ? QPalette::Inactive : QPalette::Active, role));
    Tree()->setPalette(palette);
}

void TListView::AlphaSort()
{
    auto& rows = items_.items_;
    std::stable_sort(rows.begin(), rows.end(), [this](const auto& A, const auto& B) {
        int compare = 0;
        if (OnCompare)
            OnCompare(this, A.get(), B.get(), 0, compare);
        else
            compare = CompareText(A->Caption(), B->Caption());
        return compare < 0;
    });
    TListItem* selected = Selected();
    const QSignalBlocker quiet(Tree());
    for (const auto& row : rows)
        Tree()->takeTopLevelItem(Tree()->indexOfTopLevelItem(&row->item_));
    for (const auto& row : rows)
        Tree()->addTopLevelItem(&row->item_);
    if (selected)
        selected->item_.setSelected(true);
}

void TListView::ShowPictures()
{
    const TImageList* images = SmallImages();
    for (const auto& row : items_.items_)
        row->SetImageIndex(row->imageIndex_);
    for (int i = 0; i < columns_.Count(); ++i) {
        const int index = columns_.Items(i).ImageIndex();
        Tree()->headerItem()->setIcon(i, images && index >= 0 ? QIcon(QPixmap::fromImage(images->Picture(index)))
                                                               : QIcon());
    }
    if (images)
        Tree()->setIconSize(QSize(images->Width(), images->Height()));
}

TTabSheet::TTabSheet(TComponent* Owner) : TWinControl(Owner) { SetWidget(new QWidget); }

std::string TTabSheet::Text() const
{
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
    const std::string caption = Text();
    if (pageControl_) {
        pageControl_->Tabs()->removeTab(pageControl_->Tabs()->indexOf(Widget()));
        std::erase(pageControl_->pages_, this);
    }
    pageControl_ = Value;
    if (Value) {
        Value->Tabs()->addTab(Widget(), Q(caption));
        Value->pages_.push_back(this);
        Value->ShowTabs();
    }
}

void TTabSheet::SetTabVisible(bool Value)
{
    tabVisible_ = Value;
    if (pageControl_)
        pageControl_->ShowTabs();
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
    for (TTabSheet* page : pages_)
        if (page->Widget() == Tabs()->currentWidget())
            return page;
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* Page)
{
    if (Page && Page->PageControl() == this)
        Tabs()->setCurrentWidget(Page->Widget());
}

int TPageControl::ActivePageIndex() const
{
    const TTabSheet* active = ActivePage();
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == active)
            return static_cast<int>(i);
    return -1;
}

void TPageControl::SetActivePageIndex(int Value)
{
    if (Value >= 0 && Value < PageCount())
        SetActivePage(Pages(Value));
}

void TPageControl::ShowTabs()
{
    bool any = false;
    for (TTabSheet* page : pages_) {
        Tabs()->setTabVisible(Tabs()->indexOf(page->Widget()), page->TabVisible());
        any = any || page->TabVisible();
    }
    Tabs()->tabBar()->setVisible(any);
    Tabs()->setDocumentMode(!any);
}

std::string TStatusPanel::Text() const { return label_.text().toStdString(); }

void TStatusPanel::SetText(const std::string& Value) { label_.setText(Q(Value)); }

int TStatusPanel::Width() const { return label_.minimumWidth(); }

void TStatusPanel::SetWidth(int Value) { label_.setMinimumWidth(Value); }

TStatusBar::TStatusBar(TComponent* Owner) : TWinControl(Owner)
{
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(false);
    simpleLabel_ = new QLabel;
    simpleLabel_->setTextFormat(Qt::PlainText);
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
    simpleLabel_->setVisible(simplePanel_ || panels_.empty());
    for (auto& panel : panels_)
        panel->label_.setVisible(!simplePanel_);
}
