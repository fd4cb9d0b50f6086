/*
 * Builds a list view on a QTreeWidget used as a flat list. Each top-level row is a TListRow that
 * owns its TListItem. An item's sub-items are kept as strings and copied into the row's columns 1
 * onward. Columns wrap header sections. A delegate paints each cell, first offering it to the
 * custom-draw handlers through a shared canvas. Sorting uses Qt's sort, whose operator< calls
 * TListView::Compare, and it is deferred while a TListItems update is open. The deleting_ counter
 * keeps OnSelectItem quiet while rows are removed.
 */
#include "ListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>

#include "Guard.h"
#include "rtl/Exceptions.h"

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }

void CheckRow(int Index, int Count)
{
    // Throws for any index outside 0..Count-1, naming the index.
    if (Index < 0 || Index >= Count)
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// The list's canvas: the painter of the cell being drawn, or one on a scrap picture when a
// handler draws at another time.
class TListCanvas : public TCanvas {
public:
    // The painter is borrowed for one cell's paint; paint resets it to null afterwards.
    void Use(QPainter* Painter) { painter_ = Painter; }

protected:
    QPainter* Active() override
    {
        if (painter_)
            return painter_;
        // Drawing outside paint goes to a lazily made painter on a 1x1 image that nothing here
        // shows.
        if (!scrap_)
            scrap_ = std::make_unique<QPainter>(&scrapImage_);
        return scrap_.get();
    }

private:
    QPainter* painter_ = nullptr;
    QImage scrapImage_{1, 1, QImage::Format_ARGB32};
    // Declared after scrapImage_, so it is destroyed first and the painter never outlives its
    // image.
    std::unique_ptr<QPainter> scrap_;
};

} // namespace

// A row of the tree; it owns its item, which thus lives exactly as long as the row.
class TListRow : public QTreeWidgetItem {
public:
    // The item is built with references to both the view and this row; deleting the row deletes
    // the item.
    explicit TListRow(TListView& View) : view_(View), item_(new TListItem(View, *this)) {}
    TListItem* Item() const { return item_.get(); }
    // Qt's sort orders the rows by this (and keeps the selection with them).
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        // Casts Other to TListRow; this holds because Make is the only place rows are created
        // here.
        return view_.Compare(item_.get(), static_cast<const TListRow&>(Other).item_.get()) < 0;
    }

private:
    TListView& view_;
    std::unique_ptr<TListItem> item_;
};

// The sub-items, shown in the row's columns 1, 2, ...
class TListSubItems : public TItemStrings {
public:
    explicit TListSubItems(TListItem& Item) : item_(Item) {}
    const std::vector<std::string>& Texts() const { return texts_; }

protected:
    // The count is the strings' count, so TItemStrings pads its objects to match it.
    int WidgetCount() const override { return static_cast<int>(texts_.size()); }
    std::string WidgetItem(int Index) const override { return texts_[static_cast<size_t>(Index)]; }
    void WidgetSetItem(int Index, const std::string& S) override
    {
        texts_[static_cast<size_t>(Index)] = S;
        // Every change rewrites all of the row's sub-item columns.
        item_.ShowSubItems();
    }
    void WidgetInsert(int Index, const std::string& S) override
    {
        texts_.insert(texts_.begin() + Index, S);
        item_.ShowSubItems();
    }
    void WidgetDelete(int Index) override
    {
        texts_.erase(texts_.begin() + Index);
        item_.ShowSubItems();
    }
    void WidgetClear() override
    {
        texts_.clear();
        item_.ShowSubItems();
    }

private:
    TListItem& item_;
    std::vector<std::string> texts_;
};

// Draws the cells as the custom-draw handlers ask.
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TListView& View, QObject* Parent) : QStyledItemDelegate(Parent), view_(View) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // Any column's cell maps to its row's item; rows that are not items are left unpainted.
        TListItem* item = view_.ItemOf(view_.Tree()->topLevelItem(Index.row()));
        if (!item)
            return;
        const int column = Index.column();
        const bool focused = view_.Tree()->hasFocus();
        const bool selected = (Option.state & QStyle::State_Selected) != 0;
        TCustomDrawState state;
        if (selected)
            state.insert(cdsSelected);
        if (item->Focused())
            state.insert(cdsFocused);
        if (!(Option.state & QStyle::State_Enabled))
            state.insert(cdsDisabled);

        // The cast holds because canvas_ is always a TListCanvas, made in the constructor.
        auto& canvas = static_cast<TListCanvas&>(view_.Canvas());
        canvas.Use(Painter);
        // Brush and font are reset for each cell, so a handler's change does not carry over to the
        // next cell.
        canvas.Brush.Color = view_.Color();
        canvas.Brush.Style = bsSolid;
        canvas.Font.Assign(view_.Font());
        bool defaultDraw = true;
        Guarded([&] {
            // The item handler runs once per cell, so once per column. The sub-item handler runs
            // only when the item handler left defaultDraw true.
            if (view_.OnCustomDrawItem)
                view_.OnCustomDrawItem(&view_, item, state, defaultDraw);
            if (defaultDraw && view_.OnCustomDrawSubItem)
                view_.OnCustomDrawSubItem(&view_, item, column, state, defaultDraw);
        });
        if (defaultDraw)
            Draw(*Painter, Option, Index, *item, canvas, selected && (focused || !view_.HideSelection()));
        // Later drawing goes to the scrap painter again.
        canvas.Use(nullptr);
    }

    // A cell that cuts its text shows it whole as its tool tip.
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override
    {
        // Only tool-tip events on a real cell are handled here; others go to the base delegate.
        if (Event->type() != QEvent::ToolTip || !Index.isValid())
            return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
        const QString text = Index.data(Qt::DisplayRole).toString();
        const QRect area = TextArea(Option.rect, Index.column());
        // When the text fits, any tip is hidden and the event is still consumed.
        if (QFontMetrics(FontToQFont(view_.Font())).horizontalAdvance(text) <= area.width()) {
            QToolTip::hideText();
            return true;
        }
        // Passing Option.rect makes Qt hide the tip once the mouse leaves this cell.
        QToolTip::showText(Event->globalPos(), PlainToolTip(text.toStdString()), View->viewport(), Option.rect);
        return true;
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const TImageList* images = view_.SmallImages();
        // Rows are as tall as the font or the small images, whichever is taller, plus 3 pixels.
        const int height = std::max(QFontMetrics(FontToQFont(view_.Font())).height(), images ? images->Height() : 0);
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), height + 3};
    }

private:
    static constexpr int CellInset = 2;

    // Where a cell's text goes: inside its margins, right of the picture in the first column.
    QRect TextArea(const QRect& Cell, int Column) const
    {
        QRect area = Cell.adjusted(CellInset, 0, -CellInset, 0);
        if (const TImageList* images = view_.SmallImages(); images && Column == 0)
            area.setLeft(area.left() + images->Width() + CellInset);
        return area;
    }

    void Draw(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index, const TListItem& Item,
              const TCanvas& Canvas, bool ShowSelected) const
    {
        const int column = Index.column();
        // Without RowSelect, only the first column is highlighted.
        const bool highlight = ShowSelected && (view_.RowSelect() || column == 0);
        const bool focused = view_.Tree()->hasFocus();
        // A disabled list looks so, as the style draws it: its rows on the list's disabled
        // background in the disabled text colour, whatever the custom drawing chose.
        const bool enabled = (Option.state & QStyle::State_Enabled) != 0;
        const QPalette& palette = Option.palette;
        QColor text = enabled ? ColorToQColor(Canvas.Font.Color()) : palette.color(QPalette::Disabled, QPalette::Text);
        if (highlight) {
            // An unfocused highlight uses clBtnFace. While highlighted, the text colour comes from
            // the palette and ignores the canvas font colour.
            Painter.fillRect(Option.rect, focused ? palette.color(QPalette::Highlight) : ColorToQColor(clBtnFace));
            if (enabled)
                text = focused ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
        } else if (Canvas.Brush.Style != bsClear && enabled) {
            Painter.fillRect(Option.rect, ColorToQColor(Canvas.Brush.Color));
        }
        const QRect area = TextArea(Option.rect, column);
        if (const TImageList* images = view_.SmallImages(); images && column == 0) {
            // The picture is centred vertically: a 16-pixel picture in a 20-pixel cell sits 2
            // pixels down. Null pictures are skipped.
            const QImage picture = images->Picture(Item.ImageIndex(), Option.state & QStyle::State_Enabled);
            if (!picture.isNull())
                Painter.drawImage(Option.rect.left() + CellInset,
                                  Option.rect.top() + (Option.rect.height() - picture.height()) / 2, picture);
        }
        const QFont font = FontToQFont(Canvas.Font);
        Painter.setFont(font);
        Painter.setPen(text);
        // Text wider than the area is cut with an ellipsis; helpEvent then shows it whole.
        const QString shown =
            QFontMetrics(font).elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
        Painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
        // The focus frame goes only on column 0 of the current row, and only while the tree has
        // focus.
        if (Item.Focused() && focused && column == 0) {
            QStyleOptionFocusRect frame;
            frame.initFrom(view_.Tree());
            frame.rect = Option.rect;
            view_.Tree()->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &Painter, view_.Tree());
        }
    }

    TListView& view_;
};

// index_ is fixed when the column is added.
std::string TListColumn::Caption() const { return view_.Tree()->headerItem()->text(index_).toStdString(); }

void TListColumn::SetCaption(const std::string& Value) { view_.Tree()->headerItem()->setText(index_, Q(Value)); }

int TListColumn::Width() const { return view_.Tree()->columnWidth(index_); }

void TListColumn::SetWidth(int Value) { view_.Tree()->setColumnWidth(index_, Value); }

void TListColumn::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    // Redraws the icons of all headers, not just this one.
    view_.ShowImages();
}

TListColumn* TListColumns::Add()
{
    const int index = Count();
    // The new column's index is the old count. Setting an empty header text gives it a header
    // entry to read and write.
    view_.Tree()->setColumnCount(index + 1);
    view_.Tree()->headerItem()->setText(index, QString());
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(view_, index)));
    return columns_.back().get();
}

TListItem::TListItem(TListView& View, TListRow& Row)
    : view_(View), row_(Row), subItems_(std::make_unique<TListSubItems>(*this))
{
}

// Defined here, where TListSubItems is complete, because unique_ptr needs the complete type to
// delete it.
TListItem::~TListItem() = default;

std::string TListItem::Caption() const { return row_.text(0).toStdString(); }

void TListItem::SetCaption(const std::string& Value)
{
    row_.setText(0, Q(Value));
    // Only sorts by caption for text sorting; SortDue may defer the sort.
    if (view_.SortType() == stText || view_.SortType() == stBoth)
        view_.SortDue();
}

void TListItem::ShowSubItems()
{
    const auto& texts = static_cast<TListSubItems&>(*subItems_).Texts();
    // Covers the wider of the columns and the sub-items, so stale columns are cleared. With 3
    // columns and 1 text, column 1 gets the text and column 2 gets blank. With 2 columns and 3
    // texts, columns 1..3 are set.
    const int columns = std::max(row_.columnCount(), static_cast<int>(texts.size()) + 1);
    for (int column = 1; column < columns; ++column)
        row_.setText(column, static_cast<size_t>(column) <= texts.size() ? Q(texts[column - 1]) : QString());
}

void TListItem::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    view_.Tree()->viewport()->update();
}

bool TListItem::Selected() const { return row_.isSelected(); }

void TListItem::SetSelected(bool Value)
{
    // In single-select mode, ClearAndSelect leaves this row the only selection.
    if (Value && !view_.MultiSelect()) // the only selected row
        view_.Tree()->selectionModel()->select(view_.Tree()->model()->index(Index(), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        row_.setSelected(Value);
}

bool TListItem::Focused() const { return view_.Tree()->currentItem() == &row_; }

void TListItem::SetFocused(bool Value)
{
    QItemSelectionModel* selection = view_.Tree()->selectionModel();
    if (Value)
        selection->setCurrentIndex(view_.Tree()->model()->index(Index(), 0), QItemSelectionModel::NoUpdate);
    else if (Focused())
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int TListItem::Index() const { return view_.Tree()->indexOfTopLevelItem(&row_); }

// The parameter is ignored.
void TListItem::MakeVisible(bool) { view_.Tree()->scrollToItem(&row_, QAbstractItemView::EnsureVisible); }

// Goes through TListItems::Delete for its deleting_ guard. This item is destroyed during the call,
// so nothing may use it afterwards.
void TListItem::Delete() { view_.Items().Delete(Index()); }

int TListItems::Count() const { return view_.Tree()->topLevelItemCount(); }

TListItem* TListItems::Items(int Index) const
{
    CheckRow(Index, Count());
    return view_.ItemOf(view_.Tree()->topLevelItem(Index));
}

TListItem* TListItems::Make(int Index)
{
    // Make does no bounds check; Add and Insert provide it.
    auto* row = new TListRow(view_);
    view_.Tree()->insertTopLevelItem(Index, row);
    return row->Item();
}

TListItem* TListItems::Add() { return Make(Count()); }

TListItem* TListItems::Insert(int Index)
{
    // Count() + 1 allows inserting at the end.
    CheckRow(Index, Count() + 1);
    return Make(Index);
}

void TListItems::Delete(int Index)
{
    CheckRow(Index, Count());
    // While the row is taken out and deleted along with its item, OnSelectItem stays silent.
    ++view_.deleting_;
    delete view_.Tree()->takeTopLevelItem(Index);
    --view_.deleting_;
}

void TListItems::Clear()
{
    ++view_.deleting_;
    // Deletes every row and, with each one, its item.
    view_.Tree()->clear();
    --view_.deleting_;
}

int TListItems::IndexOf(const TListItem* Item) const
{
    // Returns -1 for null or for an item of another view.
    return Item && &Item->view_ == &view_ ? Item->Index() : -1;
}

void TListItems::BeginUpdate()
{
    // Nests: only the first BeginUpdate turns painting off.
    if (updating_++ == 0)
        view_.Tree()->setUpdatesEnabled(false);
}

void TListItems::EndUpdate()
{
    // An unmatched EndUpdate is ignored. Only the outermost one turns painting on and runs a sort
    // that was deferred.
    if (updating_ == 0 || --updating_ > 0)
        return;
    view_.Tree()->setUpdatesEnabled(true);
    if (view_.sortDue_)
        view_.AlphaSort();
}

TListView::TListView(TComponent* Owner) : TWinControl(Owner), canvas_(std::make_unique<TListCanvas>())
{
    auto* tree = new QTreeWidget;
    tree->setRootIsDecorated(false);
    // The list starts with no columns until Columns adds them; AlphaSort does nothing without a
    // column.
    tree->setColumnCount(0);
    tree->setUniformRowHeights(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsClickable(true);
    // The delegate is parented to the tree and holds a reference to this view.
    tree->setItemDelegate(new TListDelegate(*this, tree));
    SetWidget(tree);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 250, 150);
    SetMultiSelect(false);
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, tree,
                     [this](const QItemSelection& Selected, const QItemSelection& Deselected) {
                         // Deselections are reported before selections. Each selected row has one
                         // index per column, so filtering on column 0 reports each row once.
                         if (deleting_ || !OnSelectItem)
                             return;
                         for (const auto& [selection, selected] : {std::pair{Deselected, false}, {Selected, true}})
                             for (const QModelIndex& index : selection.indexes())
                                 if (index.column() == 0)
                                     Guarded([&] {
                                         OnSelectItem(this, ItemOf(Tree()->topLevelItem(index.row())), selected);
                                     });
                     });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [this](int Section) {
        // Clicks on header sections with no TListColumn are ignored.
        if (OnColumnClick && Section < columns_.Count())
            Guarded([&] { OnColumnClick(this, columns_.Items(Section)); });
    });
}

TListView::~TListView()
{
    // The rows and their items go while the list is whole, telling nobody.
    QTreeWidget* tree = Tree();
    // The handlers are cut first so that clearing rows cannot call into a view being destroyed.
    QObject::disconnect(tree->selectionModel(), nullptr, tree, nullptr);
    QObject::disconnect(tree->header(), nullptr, tree, nullptr);
    // Never decremented: the view does not outlive this destructor.
    ++deleting_;
    tree->clear();
    // The delegate keeps a reference to this view, so it goes now rather than with its parent
    // tree.
    delete tree->itemDelegate();
}

QTreeWidget* TListView::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

// The cast holds because every row is a TListRow.
TListItem* TListView::ItemOf(QTreeWidgetItem* Row) const { return Row ? static_cast<TListRow*>(Row)->Item() : nullptr; }

bool TListView::MultiSelect() const { return Tree()->selectionMode() == QAbstractItemView::ExtendedSelection; }

void TListView::SetMultiSelect(bool Value)
{
    Tree()->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetRowSelect(bool Value)
{
    rowSelect_ = Value;
    Tree()->viewport()->update();
}

void TListView::SetHideSelection(bool Value)
{
    hideSelection_ = Value;
    Tree()->viewport()->update();
}

bool TListView::ShowColumnHeaders() const { return !Tree()->header()->isHidden(); }

void TListView::SetShowColumnHeaders(bool Value) { Tree()->header()->setHidden(!Value); }

// Qt keeps each row's selection with the row too: reading that is linear in the rows, where its
// selection model's lists of ranges take the square of them.
TListItem* TListView::Selected() const
{
    // Returns the first selected row in display order.
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = Tree()->topLevelItem(i); row->isSelected())
            return ItemOf(row);
    return nullptr;
}

void TListView::SetSelected(TListItem* Item)
{
    if (Item)
        Item->SetSelected(true);
    else
        ClearSelection();
}

int TListView::SelCount() const
{
    int count = 0;
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
        count += Tree()->topLevelItem(i)->isSelected() ? 1 : 0;
    return count;
}

void TListView::ClearSelection() { Tree()->clearSelection(); }

void TListView::SelectWhere(const std::function<bool(const TListItem*)>& Selected)
{
    QTreeWidget* tree = Tree();
    const int rows = tree->topLevelItemCount();
    const int lastColumn = std::max(tree->columnCount() - 1, 0);
    QItemSelection selection; // a range for each run of rows to select
    int first = -1;
    // The extra pass at i == rows counts as unselected, which closes a run that reaches the end.
    // Rows 0..4 with 1, 2 and 4 chosen give ranges 1..2 and 4..4, each spanning column 0 to
    // lastColumn.
    for (int i = 0; i <= rows; ++i) {
        const bool selected = i < rows && Selected(ItemOf(tree->topLevelItem(i)));
        if (selected && first < 0) {
            first = i;
        } else if (!selected && first >= 0) {
            selection.select(tree->model()->index(first, 0), tree->model()->index(i - 1, lastColumn));
            first = -1;
        }
    }
    // Into an empty selection, and without Qt's widening of the ranges to rows: both compare
    // every range with every other.
    tree->clearSelection();
    // Unlike deletion, this is not guarded by deleting_, so OnSelectItem hears the clear and then
    // the new selection.
    tree->selectionModel()->select(selection, QItemSelectionModel::Select);
}

void TListView::DeleteSelected()
{
    // All rows out and the others back in, two changes: Qt's model looks at every index it ever
    // kept for each row taken out on its own.
    QTreeWidget* tree = Tree();
    QTreeWidgetItem* focused = tree->currentItem();
    // Selection is recorded by position before the rows are taken out.
    std::vector<bool> selected;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        selected.push_back(tree->topLevelItem(i)->isSelected());
    ++deleting_;
    // deleting_ keeps OnSelectItem silent while all rows leave at once.
    QList<QTreeWidgetItem*> rows = tree->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> kept;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Deleting a row deletes its item as well.
        if (selected[static_cast<size_t>(i)])
            delete rows[i];
        else
            kept.append(rows[i]);
    }
    // Unselected rows go back in their original order.
    tree->addTopLevelItems(kept);
    --deleting_;
    // The current row is restored only if it survived, without changing the selection.
    if (focused && kept.contains(focused))
        tree->selectionModel()->setCurrentIndex(tree->model()->index(tree->indexOfTopLevelItem(focused), 0),
                                                QItemSelectionModel::NoUpdate);
}

TListItem* TListView::ItemFocused() const { return ItemOf(Tree()->currentItem()); }

void TListView::SetItemFocused(TListItem* Item)
{
    if (Item)
        Item->SetFocused(true);
    else if (TListItem* focused = ItemFocused())
        focused->SetFocused(false);
}

TListItem* TListView::GetItemAt(int X, int Y) const
{
    // X and Y are in tree coordinates, while itemAt takes viewport coordinates.
    const QPoint point = Tree()->viewport()->mapFrom(Tree(), QPoint(X, Y));
    return ItemOf(Tree()->itemAt(point));
}

// The row under the viewport's top-left corner, or null when the list is empty.
TListItem* TListView::TopItem() const { return ItemOf(Tree()->itemAt(0, 0)); }

void TListView::SetSortType(TSortType Value)
{
    sortType_ = Value;
    // stNone leaves the present order; any other value sorts at once.
    if (Value != stNone)
        AlphaSort();
}

bool TListView::AlphaSort()
{
    sortDue_ = false;
    // Qt orders the rows through TListRow::operator<, and so through Compare. The result is always
    // true.
    if (Tree()->columnCount() > 0)
        Tree()->sortItems(0, Qt::AscendingOrder);
    return true;
}

void TListView::SortDue()
{
    // Inside BeginUpdate/EndUpdate the sort waits for the outermost EndUpdate.
    if (items_.updating_ > 0)
        sortDue_ = true;
    else
        AlphaSort();
}

int TListView::Compare(TListItem* A, TListItem* B)
{
    // Without OnCompare, captions are compared by the locale. With a handler, a result it leaves
    // unset counts as equal.
    if (!OnCompare)
        return QString::localeAwareCompare(Q(A->Caption()), Q(B->Caption()));
    int result = 0;
    Guarded([&] { OnCompare(this, A, B, 0, result); });
    return result;
}

TCanvas& TListView::Canvas() { return *canvas_; }

void TListView::ShowImages()
{
    QTreeWidget* tree = Tree();
    const TImageList* images = SmallImages();
    // Without an image list, the previous icon size stays.
    if (images)
        tree->setIconSize(QSize(images->Width(), images->Height()));
    for (const auto& column : columns_.columns_) {
        // A header gets no icon when there is no list or its picture is null.
        const QImage picture = images ? images->Picture(column->ImageIndex()) : QImage();
        tree->headerItem()->setIcon(column->Index(), picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    }
    tree->viewport()->update();
}
