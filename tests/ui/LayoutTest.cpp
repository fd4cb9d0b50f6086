/*
 * Checks the layout in two ways. First, AlignControls and AutoSizeExtent are called on plain
 * TAlignItem lists, so the positions can be compared without any window. Second, real panels,
 * labels, edits and buttons are placed on forms, so the same rules are checked as they act on live
 * controls. Each table case carries a name, which is printed when its expectation fails.
 */
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"

namespace {

// Default anchors are left and top. The two trailing fields stay empty, because aligned items are
// placed from Bounds alone.
TAlignItem Aligned(TAlign Align, TRect Bounds, bool Visible = true) { return {Align, {akLeft, akTop}, Visible, Bounds, {}, {}}; }

// Placed is passed twice, as the current and the originally placed bounds. PlacedIn is the
// container size at placing time, which the anchor distances are measured against.
TAlignItem Anchored(TAnchors Anchors, TRect Placed, TPoint PlacedIn)
{
    return {alNone, Anchors, true, Placed, Placed, PlacedIn};
}

TEST(Layout, AlignedChildrenTakeTheEdgesInTurnAndAnchoredOnesKeepTheirDistances)
{
    struct Case {
        const char* Name;
        TRect Client;
        TPoint ClientSize;
        std::vector<TAlignItem> Items;
        std::vector<TRect> Expected;
    };
    const TRect client{0, 0, 100, 80};
    const TPoint size{100, 80};
    // Bounds is (left, top, width, height), while a client TRect is (left, top, right, bottom). So
    // {1, 1, 99, 79} is a 98 by 78 area inside a one-pixel frame.
    const Case cases[] = {
        {"tops stack by their position, not their order",
         client, size,
         {Aligned(alTop, Bounds(0, 50, 10, 10)), Aligned(alTop, Bounds(0, 0, 10, 20))},
         {Bounds(0, 20, 100, 10), Bounds(0, 0, 100, 20)}},
        {"top, bottom, then the client-aligned one gets the rest",
         client, size,
         {Aligned(alClient, Bounds(5, 5, 5, 5)), Aligned(alBottom, Bounds(0, 0, 10, 15)),
          Aligned(alTop, Bounds(0, 0, 10, 10))},
         {Bounds(0, 10, 100, 55), Bounds(0, 65, 100, 15), Bounds(0, 0, 100, 10)}},
        {"lefts and rights come after tops and bottoms",
         client, size,
         {Aligned(alRight, Bounds(0, 0, 30, 5)), Aligned(alLeft, Bounds(0, 0, 20, 5)), Aligned(alTop, Bounds(0, 0, 5, 10))},
         {Bounds(70, 10, 30, 70), Bounds(0, 10, 20, 70), Bounds(0, 0, 100, 10)}},
        {"a hidden child keeps its place and leaves its room to the others",
         client, size,
         {Aligned(alTop, Bounds(3, 0, 10, 10), false), Aligned(alTop, Bounds(0, 10, 10, 20))},
         {Bounds(3, 0, 10, 10), Bounds(0, 0, 100, 20)}},
        {"of two bottoms at the same place the later one goes to the edge",
         client, size,
         {Aligned(alBottom, Bounds(0, 70, 10, 10)), Aligned(alBottom, Bounds(0, 60, 10, 20))},
         {Bounds(0, 50, 100, 10), Bounds(0, 60, 100, 20)}},
        {"children that overfill leave the client-aligned one no height",
         client, size,
         {Aligned(alTop, Bounds(0, 0, 10, 60)), Aligned(alTop, Bounds(0, 1, 10, 60)), Aligned(alClient, {})},
         {Bounds(0, 0, 100, 60), Bounds(0, 60, 100, 60), Bounds(0, 120, 100, 0)}},
        {"aligned children stay inside a frame",
         {1, 1, 99, 79}, size,
         {Aligned(alTop, Bounds(0, 0, 10, 10)), Aligned(alClient, {})},
         {Bounds(1, 1, 98, 10), Bounds(1, 11, 98, 68)}},
        {"anchors follow a grown container",
         client, {150, 100},
         {Anchored({akLeft, akTop, akRight}, Bounds(10, 10, 50, 20), size),
          Anchored({akRight, akBottom}, Bounds(10, 10, 50, 20), size),
          Anchored({akTop, akBottom}, Bounds(10, 10, 50, 20), size), Anchored({}, Bounds(10, 10, 50, 20), size)},
         {Bounds(10, 10, 100, 20), Bounds(60, 30, 50, 20), Bounds(27, 10, 50, 40), Bounds(27, 15, 50, 20)}},
        {"a stretched child shrinks to nothing, never below",
         client, {20, 80},
         {Anchored({akLeft, akTop, akRight}, Bounds(10, 10, 50, 20), size)},
         {Bounds(10, 10, 0, 20)}},
    };
    // In the anchor case the container grows from 100x80 to 150x100. A child with left and right
    // anchors keeps its 40-pixel right gap, so its width becomes 150-40-10=100. On an axis with
    // neither anchor, the child's centre keeps its proportion: x centre 35*1.5=52.5 gives left 27,
    // and y centre 20*1.25=25 gives top 15. In the shrink case, 20-40-10 is -30, which is clamped
    // to width 0.
    for (const Case& c : cases)
        EXPECT_EQ(AlignControls(c.Client, c.ClientSize, c.Items), c.Expected) << c.Name;
}

// The frame of {1, 1} is added to the farthest right and bottom edge of the visible children. A
// free child at (10, 10, 50, 20) gives 10+50+1=61 by 10+20+1=31. A top-aligned container keeps its
// width of 300 and takes a height of 83+82+1=166.
TEST(Layout, AnAutoSizedContainerJustHoldsItsVisibleChildren)
{
    struct Case {
        const char* Name;
        std::vector<TAlignItem> Items;
        TAlign Own;
        TPoint Expected;
    };
    const TPoint current{300, 200}, frame{1, 1};
    const Case cases[] = {
        {"a top-aligned container takes its height from its children",
         {Aligned(alTop, Bounds(1, 1, 298, 82)), Aligned(alTop, Bounds(1, 83, 298, 82))}, alTop, {300, 166}},
        {"a free one also its width", {Aligned(alNone, Bounds(10, 10, 50, 20))}, alNone, {61, 31}},
        {"a left-aligned one only its width", {Aligned(alNone, Bounds(10, 10, 50, 20))}, alLeft, {61, 200}},
        {"hidden children count for nothing", {Aligned(alTop, Bounds(1, 1, 298, 82), false)}, alTop, {300, 1}},
        {"without children it stays", {}, alNone, current},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoSizeExtent(c.Items, c.Own, current, frame), c.Expected) << c.Name;
}

using LayoutOfControls = GuiTest;

// As a form definition gives them: the position first (it orders the aligned panels), then
// the alignment.
TPanel* NewPanel(TComponent* Owner, TWinControl* Parent, TAlign Align, int Top, int Height)
{
    // SetBounds comes before SetAlign. The Top it sets is what orders this panel among its aligned
    // siblings, as the "tops stack by their position" case shows.
    auto* panel = new TPanel(Owner);
    panel->SetBevelOuter(bvNone);
    panel->SetParent(Parent);
    panel->SetBounds(0, Top, 100, Height);
    panel->SetAlign(Align);
    return panel;
}

// Displays stacked in an auto-sized panel: hiding one closes the gap and shrinks the panel,
// and what lies below it moves up; showing it again puts it back in its place.
TEST_F(LayoutOfControls, HidingAStackedPanelShrinksItsAutoSizedParentAndMovesWhatFollows)
{
    // The auto-sized main panel holds three 82-pixel displays, so it is 246 high. The panel below
    // it sits at 30+246=276, and every alTop panel is stretched to the form's 428 width.
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(428, 319);
    NewPanel(form, form, alTop, 0, 30);
    TPanel* main = NewPanel(form, form, alTop, 30, 10);
    main->SetAutoSize(true);
    std::vector<TPanel*> displays;
    for (int i = 0; i < 3; ++i)
        displays.push_back(NewPanel(form, main, alTop, 82 * i, 82));
    TPanel* below = NewPanel(form, form, alTop, 300, 20);
    EXPECT_EQ(main->BoundsRect(), Bounds(0, 30, 428, 246));
    EXPECT_EQ(below->Top(), 276);

    // Hiding the middle display leaves 2*82=164. The last display moves up to 82, and the panel
    // below moves to 30+164=194.
    displays[1]->SetVisible(false);
    EXPECT_EQ(main->Height(), 164);
    EXPECT_EQ(displays[2]->Top(), 82);
    EXPECT_EQ(below->Top(), 194);

    // The shown display keeps its old Top of 82, so it sorts back between the other two. The
    // following display goes back to 164.
    displays[1]->SetVisible(true);
    EXPECT_EQ(displays[1]->Top(), 82);
    EXPECT_EQ(displays[2]->Top(), 164);
    EXPECT_EQ(below->Top(), 276);
}

TEST_F(LayoutOfControls, AGrowingLabelPushesItsAlignedNeighbourAndARightAlignedOneKeepsItsRightEdge)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(300, 100);
    TPanel* row = NewPanel(form, form, alTop, 0, 24);
    auto* label = new TLabel(form);
    label->SetParent(row);
    label->SetCaption("Server:");
    label->SetAlign(alLeft);
    auto* edit = new TEdit(form);
    edit->SetParent(row);
    edit->SetAlign(alClient);
    // The alClient edit starts where the alLeft label ends. Changing the label's caption re-runs
    // the row's alignment, so the edit both shifts and narrows.
    EXPECT_EQ(edit->Left(), label->Width());

    label->SetCaption("Zeitserver oder Adresse:"); // as a language file would
    EXPECT_GT(label->Width(), 100);
    EXPECT_EQ(edit->Left(), label->Width());
    EXPECT_EQ(edit->Width(), 300 - label->Width());

    auto* right = new TLabel(form);
    right->SetParent(form);
    right->SetAlignment(taRightJustify);
    // The label's width changes with the caption. With right justification its right edge stays at
    // 200+10=210, and it grows to the left.
    right->SetBounds(200, 50, 10, 17);
    right->SetCaption("Abweichung");
    EXPECT_EQ(right->Left() + right->Width(), 210);
}

// The form is never shown, so no window resize can override the size that was last set.
TEST_F(LayoutOfControls, AHiddenFormsClientSizeIsTheOneSetLast)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(300, 200);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    EXPECT_EQ(form->ClientRect(), Bounds(0, 0, 300, 200));
}

TEST_F(LayoutOfControls, AnchoredControlsFollowTheFormsNewSize)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(300, 200);
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetBounds(215, 165, 75, 25);
    ok->SetAnchors({akRight, akBottom});
    auto* list = new TListBox(form);
    list->SetParent(form);
    list->SetBounds(10, 10, 280, 145);
    list->SetAnchors({akLeft, akTop, akRight, akBottom});
    form->Show();
    // The form grows by 100 by 60. The button, anchored right and bottom, moves to 315,225. The
    // list, anchored on all four sides, grows to 380 by 205.
    form->SetClientSize(400, 260);
    // Anchors are applied only when the resize event is handled, so the checks would still see the
    // old bounds without processing messages.
    App->ProcessMessages(); // the window system tells of the new size
    EXPECT_EQ(ok->BoundsRect(), Bounds(315, 225, 75, 25));
    EXPECT_EQ(list->BoundsRect(), Bounds(10, 10, 380, 205));
}

} // namespace
