/*
 * Checks that the list view keeps its TListItem objects tied to the rows of the QTreeWidget under
 * it. Rows keep their Data, sub-items and selection through sorting, inserts and deletes, and
 * header clicks sort through OnCompare. Selection events fire for both program and mouse changes,
 * sorting waits for the end of an update, and custom draw and the disabled state show in the
 * painted pixels. Cells that cut their text give it as a tool tip, and sub-items map to the tree's
 * later columns. The ListView fixture builds a 300 by 200 form with a two-column list, Row adds a
 * host row and Captions reads the row order back. Tests that click or grab pixels first call
 * form->Show so Qt lays out the tree.
 */
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/ComCtrls.h"

namespace {

// A list of hosts as the server list shows them: name and protocol, a code kept per row.
class ListView : public GuiTest {
protected:
    // The columns take 150 and 120 of the 300 pixels. Pixel probes at x 260 therefore land in the
    // Protocol column, and probes below x 150 land in the Name column.
    ListView()
    {
        form = NewForm<TForm>(App.get());
        form->SetClientSize(300, 200);
        view = new TListView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, 300, 200);
        view->Columns().Add()->SetCaption("Name");
        view->Columns().Add()->SetCaption("Protocol");
        view->Columns().Items(0)->SetWidth(150);
        view->Columns().Items(1)->SetWidth(120);
    }

    // The protocol becomes sub-item 0, which the tree shows in column 1. Code is kept in the Data
    // pointer and read back with reinterpret_cast, so a plain integer tells each row's item apart.
    TListItem* Row(const std::string& Name, const std::string& Protocol, intptr_t Code)
    {
        TListItem* item = view->Items().Add();
        item->SetCaption(Name);
        item->SubItems().Add(Protocol);
        item->Data = reinterpret_cast<void*>(Code);
        return item;
    }

    // Walks Items by index, so the result follows sorting, inserts and deletes as the list itself
    // sees them.
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (int i = 0; i < view->Items().Count(); ++i)
            captions.push_back(view->Items().Items(i)->Caption());
        return captions;
    }

    // The static_cast assumes the list's widget is a QTreeWidget. The tests use it for the header,
    // the viewport and the item rectangles in Qt coordinates.
    QTreeWidget* Tree() const { return static_cast<QTreeWidget*>(view->Widget()); }

    TForm* form;
    TListView* view;
};

// Multi-select lets the selection sit on c while the focus sits on b. The checks after AlphaSort
// use the same item pointers, so they prove that sorting moves the items themselves rather than
// their texts.
TEST_F(ListView, RowsKeepTheirItemsDataAndSelectionAcrossSortsInsertsAndDeletes)
{
    view->SetMultiSelect(true);
    TListItem* c = Row("c.example", "NIST", 5);
    TListItem* a = Row("a.example", "SNTP", 0);
    TListItem* b = Row("b.example", "Time TCP", 1);
    c->SetSelected(true);
    b->SetFocused(true);

    view->AlphaSort();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    EXPECT_EQ(c->Index(), 2);
    EXPECT_EQ(reinterpret_cast<intptr_t>(c->Data), 5);
    EXPECT_EQ(c->SubItems().Strings(0), "NIST");
    EXPECT_TRUE(c->Selected());
    EXPECT_EQ(view->Selected(), c);
    EXPECT_EQ(view->ItemFocused(), b);

    // Inserting at 1 puts the new row after a. Deleting a, at index 0, then shifts it to 0, which
    // leaves new, b and c at indexes 0, 1 and 2.
    TListItem* inserted = view->Items().Insert(1);
    inserted->SetCaption("new.example");
    view->Items().Delete(a->Index());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"new.example", "b.example", "c.example"}));
    EXPECT_EQ(view->Items().IndexOf(c), 2);
    EXPECT_EQ(view->Items().Items(2), c);
    EXPECT_EQ(reinterpret_cast<intptr_t>(b->Data), 1);

    // With two rows left, index 2 is out of range and Items throws EListError instead of returning
    // null.
    c->Delete();
    EXPECT_EQ(view->SelCount(), 0); // no other row takes the deleted one's selection
    EXPECT_EQ(view->Items().Count(), 2);
    EXPECT_THROW(view->Items().Items(2), EListError);
    view->Items().Clear();
    EXPECT_EQ(view->Items().Count(), 0);
    EXPECT_EQ(view->Selected(), nullptr);
}

// Clicking a column header sorts by that column through OnCompare, once more the other way
// round, and the header shows the direction's picture.
TEST_F(ListView, AColumnClickSortsByThatColumnWithTheCompareEvent)
{
    // The image list gives the header its direction pictures, index 0 for ascending and index 1
    // for descending.
    auto* pictures = new TImageList(form);
    pictures->ResourceLoad("HOSTS");
    view->SetSmallImages(pictures);
    Row("b.example", "SNTP", 0);
    Row("a.example", "Time TCP", 1);
    Row("c.example", "Daytime TCP", 3);
    int column = 0;
    bool descending = false;
    // Column 0 compares captions and column n compares sub-item n-1. Negating the result turns the
    // order round for descending.
    view->OnCompare = [&](TObject*, TListItem* A, TListItem* B, int, int& Compare) {
        const auto text = [&](TListItem* I) { return column == 0 ? I->Caption() : I->SubItems().Strings(column - 1); };
        Compare = text(A).compare(text(B)) * (descending ? -1 : 1);
    };
    std::vector<TListColumn*> clicked;
    view->OnColumnClick = [&](TObject*, TListColumn* Column) {
        clicked.push_back(Column);
        // Only a repeat click on the same column flips the direction, and a new column starts
        // ascending. Trace: column starts at 0, so a click on 1 gives descending false and sorts
        // by protocol: Daytime TCP (c), SNTP (b), Time TCP (a). A second click on 1 sets
        // descending true and gives a, b, c.
        descending = Column->Index() == column && !descending;
        column = Column->Index();
        // Only the sorted column shows a picture (0 or 1), and the others get -1 so their header
        // icons stay empty, as the checks on headerItem expect.
        for (int i = 0; i < view->Columns().Count(); ++i)
            view->Columns().Items(i)->SetImageIndex(i == column ? (descending ? 1 : 0) : -1);
        view->AlphaSort();
    };
    form->Show();
    QHeaderView* header = Tree()->header();
    // A point 10 pixels inside the Protocol section and half way down the header, in the header
    // viewport's coordinates.
    const QPoint protocol(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, protocol);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c.example", "b.example", "a.example"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, protocol);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    EXPECT_EQ(clicked, (std::vector<TListColumn*>{view->Columns().Items(1), view->Columns().Items(1)}));
    EXPECT_FALSE(Tree()->headerItem()->icon(1).isNull());
    EXPECT_TRUE(Tree()->headerItem()->icon(0).isNull());
}

// Trace of the events: SetSelected(a) gives "a on". In this single-select list,
// b->SetSelected(true) gives "a off" and "b on". The user's click on row 0 then gives "b off" and
// "a on", so program and mouse changes report alike.
TEST_F(ListView, SelectionEventsComeForProgramAndUserAndASingleSelectListKeepsOne)
{
    TListItem* a = Row("a.example", "SNTP", 0);
    TListItem* b = Row("b.example", "SNTP", 0);
    std::vector<std::string> events;
    view->OnSelectItem = [&](TObject*, TListItem* Item, bool Selected) {
        events.push_back(Item->Caption() + (Selected ? " on" : " off"));
    };
    view->SetSelected(a);
    b->SetSelected(true);
    EXPECT_EQ(view->SelCount(), 1);
    EXPECT_EQ(view->Selected(), b);
    form->Show();
    const QRect first = Tree()->visualItemRect(Tree()->topLevelItem(0));
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(events, (std::vector<std::string>{"a.example on", "a.example off", "b.example on", "b.example off",
                                                "a.example on"}));
    // visualItemRect is in viewport coordinates, while GetItemAt gets the y shifted by the
    // viewport's offset in the tree widget. It thus takes coordinates of the whole control.
    EXPECT_EQ(view->GetItemAt(10, Tree()->viewport()->y() + first.center().y()), a);
    view->ClearSelection();
    EXPECT_EQ(view->Selected(), nullptr);
}

// Selecting and deleting many rows at once, as removing the failed servers does; the selection
// the user makes with the mouse counts the same.
TEST_F(ListView, RowsSelectedAtOnceAndDeletedAtOnceKeepTheOthersWithTheirItemsAndFocus)
{
    // Each row's Data gets its letter's character code, so c's Data is checked against 'c' after
    // the deletes.
    view->SetMultiSelect(true);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        Row(std::string(name) + ".example", "SNTP", name[0]);
    TListItem* c = view->Items().Items(2);
    c->SetFocused(true);
    view->Items().Items(0)->SetSelected(true);
    std::vector<std::string> events;
    view->OnSelectItem = [&](TObject*, TListItem* Item, bool Selected) {
        events.push_back(Item->Caption() + (Selected ? " on" : " off"));
    };
    // The predicate holds for b, d, e and f. Row a was selected before and reports "off", while c
    // stays out and reports nothing. Events come in row order, and Selected returns the first
    // selected row, b at index 1, while the focus stays on the unselected c.
    view->SelectWhere([](const TListItem* Item) { return Item->Caption() == "b.example" || Item->Caption() >= "d"; });
    EXPECT_EQ(events, (std::vector<std::string>{"a.example off", "b.example on", "d.example on", "e.example on",
                                                "f.example on"}));
    EXPECT_EQ(view->SelCount(), 4);
    EXPECT_EQ(view->Selected(), view->Items().Items(1));
    EXPECT_FALSE(c->Selected());

    form->Show();
    const QRect last = Tree()->visualItemRect(Tree()->topLevelItem(5));
    // A Ctrl click toggles f, so the selection drops from b, d, e, f to b, d, e.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
    EXPECT_EQ(view->SelCount(), 3) << "the user's click took f out of the selection";
    // The click moved the focus to f, so it is put back on c before the delete to show that focus
    // survives it.
    c->SetFocused(true);

    events.clear();
    // DeleteSelected removes b, d and e without any OnSelectItem event. It leaves a, c and f, with
    // c now at index 1 keeping its Data and the focus. With nothing selected, the second
    // DeleteSelected removes no row.
    view->DeleteSelected();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a.example", "c.example", "f.example"}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(view->SelCount(), 0);
    EXPECT_EQ(view->Selected(), nullptr);
    EXPECT_EQ(view->Items().Items(1), c);
    EXPECT_EQ(reinterpret_cast<intptr_t>(c->Data), 'c');
    EXPECT_EQ(view->ItemFocused(), c);
    view->SelectWhere([](const TListItem*) { return false; });
    view->DeleteSelected();
    EXPECT_EQ(view->Items().Count(), 3);
}

TEST_F(ListView, SortingWaitsForTheEndOfAnUpdateAndMakeVisibleScrolls)
{
    // With stText the list keeps itself sorted by caption, but inside BeginUpdate the rows stay in
    // insertion order until EndUpdate sorts them. Zero padding makes text order match number
    // order, host00 to host99. A later caption change re-sorts at once: "zz" sorts after every
    // "host" caption, so the row moves to index 99.
    view->SetSortType(stText);
    view->Items().BeginUpdate();
    for (int i = 99; i >= 0; --i)
        Row("host" + std::string(i < 10 ? "0" : "") + std::to_string(i), "SNTP", i);
    EXPECT_EQ(view->Items().Items(0)->Caption(), "host99"); // not yet sorted
    view->Items().EndUpdate();
    EXPECT_EQ(view->Items().Items(0)->Caption(), "host00");
    view->Items().Items(5)->SetCaption("zz");
    EXPECT_EQ(view->Items().Items(99)->Caption(), "zz");

    form->Show();
    EXPECT_EQ(view->TopItem(), view->Items().Items(0));
    // MakeVisible scrolls until row 80 lies wholly inside the viewport, which moves TopItem off
    // row 0.
    view->Items().Items(80)->MakeVisible(false);
    EXPECT_GT(view->TopItem()->Index(), 0);
    EXPECT_TRUE(Tree()->viewport()->rect().contains(Tree()->visualItemRect(Tree()->topLevelItem(80))));
}

// Stripes as the server lists draw them, and one column in its own colour.
TEST_F(ListView, CustomDrawColoursRowsAndCells)
{
    // RowSelect makes the selection span the whole row, including the Protocol cell probed at x
    // 260. Even rows get the light stripe brush and odd rows clWindow. SubItem 1 is the second
    // column (x 150 to 270), whose font is set red.
    view->SetRowSelect(true);
    Row("a.example", "SNTP", 0);
    Row("b.example", "SNTP", 0);
    view->OnCustomDrawItem = [](TListView* Sender, TListItem* Item, TCustomDrawState, bool&) {
        Sender->Canvas().Brush.Color = Item->Index() % 2 == 0 ? 0xF8F8F8 : clWindow;
    };
    view->OnCustomDrawSubItem = [](TListView* Sender, TListItem*, int SubItem, TCustomDrawState, bool&) {
        Sender->Canvas().Font.SetColor(SubItem == 1 ? clRed : clWindowText);
    };
    form->Show();
    const QImage picture = Tree()->viewport()->grab().toImage();
    const QRect first = Tree()->visualItemRect(Tree()->topLevelItem(0));
    const QRect second = Tree()->visualItemRect(Tree()->topLevelItem(1));
    EXPECT_EQ(PixelColor(picture, 260, first.center().y()), 0xF8F8F8);
    // clWindow is passed through QColor and back so it compares in the same form as the grabbed
    // pixel.
    EXPECT_EQ(PixelColor(picture, 260, second.center().y()), QColorToColor(ColorToQColor(clWindow)));
    // Counts strongly red pixels inside the first row between Left and Right, so any red text in
    // that range is found.
    const auto reds = [&](int Left, int Right) {
        int count = 0;
        for (int x = Left; x < Right; ++x)
            for (int y = first.top(); y <= first.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return count;
    };
    EXPECT_GT(reds(150, 270), 5);  // "SNTP" in red
    EXPECT_EQ(reds(0, 150), 0);    // the caption in the window's text colour

    // A selected row shows the selection, not the stripe, also without the focus (as the server
    // lists keep it visible).
    view->SetSelected(view->Items().Items(0));
    // While hidden without the focus, the selection leaves the stripe showing. With
    // SetHideSelection(false) the selected row is painted in clBtnFace instead.
    EXPECT_EQ(PixelColor(Tree()->viewport()->grab().toImage(), 260, first.center().y()), 0xF8F8F8);
    view->SetHideSelection(false);
    EXPECT_EQ(Tree()->viewport()->grab().toImage().pixelColor(260, first.center().y()), ColorToQColor(clBtnFace));
}

// Disabled, the rows show on the list's disabled background in the disabled text colour, whatever
// the custom drawing chose for the enabled list.
TEST_F(ListView, ADisabledListLooksDisabled)
{
    Row("a.example", "SNTP", 0);
    view->OnCustomDrawItem = [](TListView* Sender, TListItem*, TCustomDrawState, bool&) {
        Sender->Canvas().Brush.Color = 0xF8F8F8;
        Sender->Canvas().Font.SetColor(clRed);
    };
    // The custom draw asks for a light brush and red text, but the disabled list must paint with
    // the palette's Disabled Base and Text colours.
    view->SetEnabled(false);
    form->Show();
    const QImage picture = Tree()->viewport()->grab().toImage();
    const QRect row = Tree()->visualItemRect(Tree()->topLevelItem(0));
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(picture.pixelColor(260, row.center().y()), palette.color(QPalette::Disabled, QPalette::Base));
    // Gathers every distinct colour in the caption column of the row. The disabled text colour
    // must be among them and none may be strongly red.
    std::set<QRgb> text;
    for (int x = 0; x < 150; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            text.insert(picture.pixel(x, y));
    EXPECT_TRUE(text.count(palette.color(QPalette::Disabled, QPalette::Text).rgb())) << "the caption in grey";
    EXPECT_EQ(std::count_if(text.begin(), text.end(), [](QRgb Pixel) { return qRed(Pixel) > 150 && qGreen(Pixel) < 100; }),
              0)
        << "no red";
}

// A cell too narrow for its text shows the text cut, and whole as its tool tip (plain text, as the
// text may come from a file); a cell that shows its text whole has no tool tip.
TEST_F(ListView, ACellThatCutsItsTextShowsItWholeAsItsToolTip)
{
    // The name carries markup tags. Its tool tip must show them as text, so the expected tip is
    // PlainToolTip of the whole text.
    const std::string longName = "<b>a-host-name-far-too-long-for-its-column.example.org</b>";
    const std::string longStatus = "Time received: 2026-12-11 10:59:28, and more than the column holds";
    Row(longName, "SNTP", 0);
    Row("b.example", longStatus, 0);
    form->Show();
    // Asks for the tool tip at the centre of the cell's rectangle, taken from the tree's model
    // index for that row and column.
    const auto toolTipAt = [&](int Row, int Column) {
        return ToolTipAt(Tree()->viewport(), Tree()->visualRect(Tree()->model()->index(Row, Column)).center());
    };
    // Cells whose text is cut expect the whole text as their tip. The two cells that fit expect an
    // empty tip.
    const std::tuple<int, int, std::string> cells[] = {
        {0, 0, longName}, {1, 1, longStatus}, {0, 1, ""}, {1, 0, ""},
    };
    for (const auto& [row, column, whole] : cells)
        EXPECT_EQ(toolTipAt(row, column), whole.empty() ? "" : PlainToolTip(whole).toStdString())
            << row << " " << column;
    // Hides the tip so none stays open once the test ends.
    QToolTip::hideText();
}

// Trace: Add("DE") gives SNTP, DE, and Insert(1, "Berlin") gives SNTP, Berlin, DE, so tree column
// 2 shows Berlin. Delete(0) shifts Berlin and DE into columns 1 and 2, and Clear leaves column 1
// empty.
TEST_F(ListView, SubItemsAreAListOfTheRowsLaterColumns)
{
    TListItem* item = Row("a.example", "SNTP", 0);
    item->SubItems().Add("DE");
    item->SubItems().Insert(1, "Berlin");
    EXPECT_EQ(Tree()->topLevelItem(0)->text(2).toStdString(), "Berlin");
    item->SubItems().Delete(0);
    EXPECT_EQ(Tree()->topLevelItem(0)->text(1).toStdString(), "Berlin");
    EXPECT_EQ(Tree()->topLevelItem(0)->text(2).toStdString(), "DE");
    item->SubItems().Clear();
    EXPECT_EQ(Tree()->topLevelItem(0)->text(1).toStdString(), "");
}

} // namespace
