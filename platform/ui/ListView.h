#pragma once
// The list view in report style: rows of a caption and sub-items under column headers, with
// small pictures from an image list.
//
// A row's TListItem lives as long as the row: its pointer and Data stay valid however the
// rows are sorted, inserted or deleted around it, and end when the row is deleted (or the
// list cleared or freed). Selection and focus belong to the rows and follow them likewise.
//
// Custom draw: before a cell is drawn, OnCustomDrawItem and then OnCustomDrawSubItem (for
// each column, 0 being the caption) may set Canvas().Brush.Color and Canvas().Font for it
// (both start as the list's own); a handler that clears DefaultDraw drew the cell itself on
// the canvas. Selected rows are drawn in the selection colours whatever the brush.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Controls.h"
#include "ImageList.h"
#include "ItemStrings.h"

class QTreeWidget;
class QTreeWidgetItem;
class TListItem;
class TListRow;
class TListView;

class TListColumn {
public:
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    int Width() const;
    void SetWidth(int Value);
    // The header's picture from the list's SmallImages; -1: none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    int Index() const { return index_; }

private:
    friend class TListColumns;
    friend class TListView;
    TListColumn(TListView& View, int Index) : view_(View), index_(Index) {}
    TListView& view_;
    int index_;
    int imageIndex_ = -1;
};

class TListColumns {
public:
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn* Items(int Index) const { return columns_.at(static_cast<size_t>(Index)).get(); }
    TListColumn* Add();

private:
    friend class TListView;
    explicit TListColumns(TListView& View) : view_(View) {}
    TListView& view_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

enum TCustomDrawStateItem { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = std::set<TCustomDrawStateItem>;

// A row: its caption in the first column, the sub-items in the next ones.
class TListItem {
public:
    ~TListItem();
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    TStrings& SubItems() { return *subItems_; }
    // The row's picture from the list's SmallImages; -1: none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    bool Selected() const;
    void SetSelected(bool Value);
    // The row with the focus rectangle (where the keyboard acts).
    bool Focused() const;
    void SetFocused(bool Value);
    // The row's place in the list now.
    int Index() const;
    TListView* ListView() const { return &view_; }
    // Scrolls the list until the row shows (all of it, whatever PartialOK says).
    void MakeVisible(bool PartialOK);
    // Deletes the row (and this item).
    void Delete();

    // The program's own value for the row.
    void* Data = nullptr;

private:
    friend class TListItems;
    friend class TListRow;
    friend class TListSubItems;
    TListItem(TListView& View, TListRow& Row);
    // Shows the sub-items in the row's columns.
    void ShowSubItems();

    TListView& view_;
    TListRow& row_;
    std::unique_ptr<TStrings> subItems_;
    int imageIndex_ = -1;
};

class TListItems {
public:
    int Count() const;
    TListItem* Items(int Index) const;
    TListItem* Add();
    // A new row at Index (0 .. Count), moving the later ones down.
    TListItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int IndexOf(const TListItem* Item) const;
    // Between these the list is not drawn and keeps its order; EndUpdate sorts it once if a
    // sort was due.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    explicit TListItems(TListView& View) : view_(View) {}
    TListItem* Make(int Index);
    TListView& view_;
    int updating_ = 0;
};

enum TViewStyle { vsReport };
// Which changes sort the list again (AlphaSort): stText a new caption, stData and stBoth also
// AlphaSort's own calls only, stNone nothing.
enum TSortType { stNone, stData, stText, stBoth };

// Compare: negative, 0 or positive as Item1 goes before, with or after Item2.
using TLVCompareEvent =
    std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVCustomDrawItemEvent =
    std::function<void(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent =
    std::function<void(TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State, bool& DefaultDraw)>;
// For every row whose selection changes, by the user or the program.
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* Owner);
    ~TListView() override;
    TListColumns& Columns() { return columns_; }
    TListItems& Items() { return items_; }

    // Rows under column headers is the one style there is.
    TViewStyle ViewStyle() const { return vsReport; }
    void SetViewStyle(TViewStyle) {}
    bool MultiSelect() const;
    void SetMultiSelect(bool Value);
    // Off: only the caption shows the selection.
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool Value);
    // On: the selection shows only while the list has the focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool Value);
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool Value);
    TImageList* SmallImages() const { return smallImages_.Images(); }
    void SetSmallImages(TImageList* Value) { smallImages_.SetImages(Value); }

    // The first selected row; setting one selects it (in a single-select list, only it).
    TListItem* Selected() const;
    void SetSelected(TListItem* Item);
    int SelCount() const;
    void ClearSelection();
    // Selects the rows for which Selected is true and no others, in time linear in the rows
    // (where selecting them one by one takes the square): events come for the rows deselected,
    // then for those selected.
    void SelectWhere(const std::function<bool(const TListItem*)>& Selected);
    // Deletes the selected rows at once; no selection event comes for them.
    void DeleteSelected();
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* Item);
    // The row at a point of the control's client area, or null.
    TListItem* GetItemAt(int X, int Y) const;
    // The first row shown.
    TListItem* TopItem() const;

    TSortType SortType() const { return sortType_; }
    // Sorts at once unless stNone.
    void SetSortType(TSortType Value);
    // Sorts the rows with OnCompare, or by caption in the locale's order without one.
    bool AlphaSort();

    // Where custom-draw handlers set the colours of a cell (see above).
    TCanvas& Canvas();

    TLVCompareEvent OnCompare;
    TLVColumnClickEvent OnColumnClick;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVSelectItemEvent OnSelectItem;

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    friend class TListRow;
    friend class TListDelegate;
    QTreeWidget* Tree() const;
    TListItem* ItemOf(QTreeWidgetItem* Row) const;
    int Compare(TListItem* A, TListItem* B);
    // A change that sorts the list now, or at EndUpdate.
    void SortDue();
    void ShowImages();

    TListColumns columns_{*this};
    TListItems items_{*this};
    TChangeLink smallImages_{[this] { ShowImages(); }};
    std::unique_ptr<TCanvas> canvas_;
    TSortType sortType_ = stNone;
    bool rowSelect_ = false;
    bool hideSelection_ = true;
    bool sortDue_ = false;
    // Rows are being taken away: their selection changes are no events.
    int deleting_ = 0;
};
