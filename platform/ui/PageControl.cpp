/*
 * TPageControl keeps its pages in order in pages_, along with the active page. Its TPageWidget
 * holds a tab row over a stack of page widgets. Sheets join and leave only through SetPageControl,
 * which keeps pages_, the stack and activePage_ in step. ShowTabs rebuilds the tab row from the
 * visible pages, and each tab's data points to its sheet. ShowActivePage then brings the stack and
 * the tab selection into line, with signals blocked. A tab the user picks reaches TabPicked, which
 * asks OnChanging before it switches and calls OnChange after.
 */
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

#include "ComCtrls.h"
#include "Guard.h"

namespace {

// The tab row: every tab as wide as the page control's TabWidth, when it has one, unless its
// caption needs more (a translation may be longer than the texts the width was chosen for).
class TTabRow : public QTabBar {
public:
    // The bar draws no base line of its own; paintEvent of TPageWidget draws the frame under the
    // tabs instead.
    explicit TTabRow(const TPageControl& Control) : control_(Control) { setDrawBase(false); }

protected:
    QSize tabSizeHint(int Index) const override
    {
        QSize size = QTabBar::tabSizeHint(Index);
        // A TabWidth of 0 sets no minimum, since the caption's own width is always at least 0.
        size.setWidth(std::max(size.width(), control_.TabWidth()));
        return size;
    }
    // The minimum is the same as the hint, so tabs are not squeezed narrower than TabWidth or
    // their caption.
    QSize minimumTabSizeHint(int Index) const override { return tabSizeHint(Index); }

private:
    const TPageControl& control_;
};

} // namespace

// The page control's widget: the tab row over a framed pane that holds the pages (and an
// empty page for when none is active).
class TPageWidget : public QWidget {
public:
    explicit TPageWidget(TPageControl& Control) : Tabs(new TTabRow(Control)), Pages(new QStackedWidget)
    {
        Tabs->setParent(this);
        Pages->setParent(this);
        // Stack index 0 is this empty page; ShowActivePage shows it when no page is active.
        Pages->addWidget(new QWidget);
        QObject::connect(Tabs, &QTabBar::currentChanged, this,
                         [&Control](int Tab) { Guarded([&] { Control.TabPicked(Tab); }); });
    }

    void Arrange()
    {
        const bool tabs = Tabs->count() > 0;
        Tabs->setVisible(tabs);
        if (!tabs) {
            pane_ = QRect();
            Pages->setGeometry(rect());
            update();
            return;
        }
        const QSize hint = Tabs->sizeHint();
        // The row starts 2 pixels in and is cut to the widget's width less 4.
        Tabs->setGeometry(2, 0, std::min(hint.width(), width() - 4), hint.height());
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        // The pane starts overlap pixels above the bottom of the tab row so the frame meets the
        // tabs. With a hint height of 24 and an overlap of 2, the pane's top is 22.
        pane_ = QRect(0, hint.height() - overlap, width(), height() - hint.height() + overlap);
        Pages->setGeometry(pane_.adjusted(4, 4, -4, -4));
        update();
    }

    QTabBar* Tabs;
    QStackedWidget* Pages;

protected:
    void resizeEvent(QResizeEvent*) override { Arrange(); }
    void paintEvent(QPaintEvent*) override
    {
        if (pane_.isNull())
            return;
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = pane_;
        frame.shape = QTabBar::RoundedNorth;
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        frame.tabBarSize = Tabs->size();
        frame.tabBarRect = Tabs->geometry();
        if (Tabs->currentIndex() >= 0)
            frame.selectedTabRect = Tabs->tabRect(Tabs->currentIndex()).translated(Tabs->pos());
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
    }

private:
    QRect pane_;
};

TTabSheet::TTabSheet(TComponent* Owner) : TWinControl(Owner) { SetWidget(new QWidget); }

// Leaving the control here keeps it from holding a pointer to a freed sheet.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetText(const std::string& Value)
{
    TWinControl::SetText(Value);
    if (pageControl_)
        pageControl_->ShowTabs();
}

// Any parent that is not a page control takes the sheet out of its page control.
void TTabSheet::SetParent(TWinControl* Parent) { SetPageControl(dynamic_cast<TPageControl*>(Parent)); }

void TTabSheet::SetPageControl(TPageControl* Value)
{
    if (pageControl_ == Value)
        return;
    if (TPageControl* old = pageControl_) {
        auto& pages = old->pages_;
        // The index is taken while pageControl_ is still set, because PageIndex returns -1 without
        // it.
        const size_t at = static_cast<size_t>(PageIndex());
        pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(at));
        old->Pane()->Pages->removeWidget(Widget());
        if (old->activePage_ == this) // the next page takes its place, else the one before
            old->activePage_ = pages.empty() ? nullptr : pages[std::min(at, pages.size() - 1)];
        pageControl_ = nullptr;
        old->ShowTabs();
        old->ShowActivePage();
    }
    TWinControl::SetParent(Value);
    pageControl_ = Value;
    if (Value) {
        Value->Pane()->Pages->addWidget(Widget());
        Value->pages_.push_back(this);
        // The first page to join an empty control becomes its active page.
        if (!Value->activePage_)
            Value->activePage_ = this;
        Value->ShowTabs();
        Value->ShowActivePage();
    }
}

int TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return -1;
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value)
{
    if (!pageControl_)
        return;
    auto& pages = pageControl_->pages_;
    pages.erase(pages.begin() + PageIndex());
    // The clamp uses the size after the erase. With 3 pages, a Value of 10 becomes 2, which makes
    // the page the last one.
    pages.insert(pages.begin() + std::clamp<int>(Value, 0, static_cast<int>(pages.size())), this);
    pageControl_->ShowTabs();
}

void TTabSheet::SetTabVisible(bool Value)
{
    tabVisible_ = Value;
    if (pageControl_)
        pageControl_->ShowTabs();
}

TPageControl::TPageControl(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new TPageWidget(*this));
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl()
{
    // The pages may outlive the control (their owner frees them): they leave it whole.
    for (TTabSheet* page : std::vector<TTabSheet*>(pages_))
        page->SetPageControl(nullptr);
}

TPageWidget* TPageControl::Pane() const { return static_cast<TPageWidget*>(Widget()); }

void TPageControl::SetActivePage(TTabSheet* Page)
{
    // A null page, or one from another control, leaves no page active, so the empty page shows.
    activePage_ = Page && Page->PageControl() == this ? Page : nullptr;
    ShowActivePage();
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value)
{
    SetActivePage(Value >= 0 && Value < PageCount() ? pages_[static_cast<size_t>(Value)] : nullptr);
}

void TPageControl::AlignControls(const TRect&)
{
    TPageWidget* pane = Pane();
    pane->Arrange();
    const QSize area = pane->Pages->size();
    // Every page gets the stack's whole area, including pages whose tab is hidden.
    for (TTabSheet* page : pages_)
        PlaceControl(*page, Bounds(0, 0, area.width(), area.height()));
}

void TPageControl::SetTabWidth(int Value)
{
    // A negative width counts as 0, which means no minimum.
    tabWidth_ = std::max(Value, 0);
    ShowTabs();
}

void TPageControl::ShowTabs()
{
    QTabBar* tabs = Pane()->Tabs;
    // Blocking stops the removals and additions from firing currentChanged, so TabPicked is not
    // called.
    const QSignalBlocker quiet(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (TTabSheet* page : pages_)
        if (page->TabVisible()) {
            const int tab = tabs->addTab(QString::fromStdString(page->Text()));
            tabs->setTabData(tab, QVariant::fromValue(static_cast<void*>(page)));
        }
    ShowActivePage();
    Realign();
}

void TPageControl::ShowActivePage()
{
    TPageWidget* pane = Pane();
    pane->Pages->setCurrentIndex(activePage_ ? pane->Pages->indexOf(activePage_->Widget()) : 0);
    const QSignalBlocker quiet(pane->Tabs);
    for (int tab = 0; tab < pane->Tabs->count(); ++tab)
        if (pane->Tabs->tabData(tab).value<void*>() == activePage_)
            pane->Tabs->setCurrentIndex(tab);
    pane->update();
}

void TPageControl::TabPicked(int Tab)
{
    auto* page = static_cast<TTabSheet*>(Pane()->Tabs->tabData(Tab).value<void*>());
    // A tab index of -1, which the row gives when it is empty, has no data and so gives a null
    // page.
    if (!page || page == activePage_)
        return;
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    if (allow)
        activePage_ = page;
    // This also runs for a refused change, so the tab row goes back to the active page's tab.
    ShowActivePage();
    if (allow && OnChange)
        OnChange(this);
}
