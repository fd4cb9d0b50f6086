#pragma once
// The common controls: list view (report style, with columns), page control with tab sheets,
// status bar.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "ImageList.h"

class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class TListView;
class TPageControl;

class TListColumn {
public:
    int Index() const { return index_; }
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    int Width() const;
    void SetWidth(int Value);
    // The picture of the view's SmallImages shown in the column's title; -1: none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);

private:
    friend class TListColumns;
    TListColumn(TListView& View, int Index) : view_(View), index_(Index) {}
    TListView& view_;
    int index_;
    int imageIndex_ = -1;
};

class TListColumns {
public:
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn& Items(int Index) const { return *columns_.at(static_cast<size_t>(Index)); }
    TListColumn& Add();

private:
    friend class TListView;
    explicit TListColumns(TListView& View) : view_(View) {}
    TListView& view_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

// A row: its caption in the first column, the sub-items in the next ones.
class TListItem {
public:
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    std::vector<std::string> SubItems() const;
    void SetSubItems(const std::vector<std::string>& Value);
    // The row's position in the view.
    int Index() const;
    // The picture of the view's SmallImages in front of the caption; -1: none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int Value);
    bool Selected() const;
    void SetSelected(bool Value);
    // A number the program keeps with the row.
    intptr_t Data = 0;

private:
    friend class TListItems;
    friend class TListView;
    TListItem(TListView& View, QTreeWidgetItem& Item) : view_(View), item_(Item) {}
    TListView& view_;
    QTreeWidgetItem& item_;
    int imageIndex_ = -1;
};

class TListItems {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem& Items(int Index) const { return *items_.at(static_cast<size_t>(Index)); }
    TListItem& Add();
    void Clear();

private:
    friend class TListView;
    explicit TListItems(TListView& View) : view_(View) {}
    TListView& view_;
    std::vector<std::unique_ptr<TListItem>> items_;
};

// Item: the row whose selection changed, Selected: whether it is selected now.
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
// Compare: below 0 when Item1 goes before Item2, above 0 when after.
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
// Before a row is drawn: the handler may set the view's Canvas's Brush for the row's background.
using TLVCustomDrawItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool& DefaultDraw)>;

// A list of rows in columns (report style); one row at a time is selected, whole, and the rows
// cannot be edited.
class TListView : public TWinControl {
public:
    explicit TListView(TComponent* Owner);
    ~TListView() override;
    TListColumns& Columns() { return columns_; }
    TListItems& Items() { return items_; }

    TImageList* SmallImages() const { return images_.Images(); }
    void SetSmallImages(TImageList* Value) { images_.SetImages(Value); }
    // The selected row, or null; setting it selects that row alone (null: none).
    TListItem* Selected() const;
    void SetSelected(TListItem* Item);
    // Whether the selection is shown only while the view has the focus (as the class library's
    // default); cleared, it shows as strongly without the focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool Value);
    // Sorts the rows by OnCompare (by their captions without regard to case when unassigned).
    void AlphaSort();
    // The canvas of the row being drawn, during OnCustomDrawItem.
    TCanvas& Canvas() { return *canvas_; }

    TLVSelectItemEvent OnSelectItem;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVCustomDrawItemEvent OnCustomDrawItem;

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    friend class TListRowDelegate;
    QTreeWidget* Tree() const;
    TListItem* ItemOf(const QTreeWidgetItem* Item) const;
    void SelectionChanged();
    void ShowPictures();
    TListColumns columns_{*this};
    TListItems items_{*this};
    TChangeLink images_{[this] { ShowPictures(); }};
    TListItem* lastSelected_ = nullptr;
    TCanvas* canvas_ = nullptr;
    bool hideSelection_ = true;
};

// A page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* Owner);
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* Value);
    // Whether the page shows its tab. While no page shows one, the pages fill the whole page
    // control, without tabs or frame.
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool Value);

private:
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* Owner);
    int PageCount() const;
    TTabSheet* Pages(int Index) const { return pages_.at(static_cast<size_t>(Index)); }
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* Page);
    // -1 without pages.
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);

private:
    void ShowTabs();
    friend class TTabSheet;
    QTabWidget* Tabs() const;
    std::vector<TTabSheet*> pages_;
};

// The status bar of a form, at its bottom: one simple text, or panels side by side.
class TStatusPanel {
public:
    std::string Text() const;
    void SetText(const std::string& Value);
    int Width() const;
    void SetWidth(int Value);

private:
    friend class TStatusBar;
    explicit TStatusPanel(QLabel& Label) : label_(Label) {}
    QLabel& label_;
};

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* Owner);
    ~TStatusBar() override;
    // Takes the bottom of Parent, which must be a form.
    void SetParent(TWinControl* Parent) override;
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool Value);
    std::string SimpleText() const;
    void SetSimpleText(const std::string& Value);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    TStatusPanel& Panels(int Index) const { return *panels_.at(static_cast<size_t>(Index)); }
    TStatusPanel& AddPanel();

private:
    QStatusBar* Bar() const;
    void ShowPanels();
    QLabel* simpleLabel_;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
    bool simplePanel_ = false;
};
