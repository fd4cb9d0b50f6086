#pragma once
// The common controls: list view (report style, with columns), page control with tab sheets,
// status bar.

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"

class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class TListView;
class TPageControl;

class TListColumn {
public:
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    int Width() const;
    void SetWidth(int Value);

private:
    friend class TListColumns;
    TListColumn(TListView& View, int Index) : view_(View), index_(Index) {}
    TListView& view_;
    int index_;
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

private:
    friend class TListItems;
    explicit TListItem(QTreeWidgetItem& Item) : item_(Item) {}
    QTreeWidgetItem& item_;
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

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* Owner);
    ~TListView() override;
    TListColumns& Columns() { return columns_; }
    TListItems& Items() { return items_; }

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItems;
    QTreeWidget* Tree() const;
    TListColumns columns_{*this};
    TListItems items_{*this};
};

// A page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* Owner);
    std::string Text() const override;
    void SetText(const std::string& Value) override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* Value);

private:
    TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* Owner);
    int PageCount() const;
    TTabSheet* ActivePage() const;
    void SetActivePage(TTabSheet* Page);

private:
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
