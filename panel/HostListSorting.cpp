/*
 * Implements the shared server-list behaviour on a TListView. A column click updates the caller's
 * SortColumn and SortDescending, marks the header and re-sorts. CompareHostItems turns items into
 * text rows for CompareHostRows, and StripeHostRow sets the brush for a row.
 */
#include "HostListSorting.h"

#include "SelecthostRules.h"

void ClickHostListColumn(TListView& List, const TListColumn& Column, int& SortColumn, bool& SortDescending)
{
    if (Column.Index() == SortColumn) {
        SortDescending = !SortDescending;
    } else {
        SortColumn = Column.Index();
        SortDescending = false;
    }
    ShowHostListSortColumn(List, SortColumn, SortDescending);
    // The header pictures are updated first, then AlphaSort re-sorts the rows.
    List.AlphaSort();
}

void ShowHostListSortColumn(TListView& List, int SortColumn, bool SortDescending)
{
    for (int i = 0; i < List.Columns().Count(); ++i)
        List.Columns().Items(i)->SetImageIndex(i != SortColumn ? -1 : SortDescending ? SortedDownPicture : SortedUpPicture);
}

int CompareHostItems(TListItem* Item1, TListItem* Item2, int SortColumn, bool SortDescending)
{
    const auto texts = [](TListItem* Item) {
        // The caption is column 0 and sub-item i is column i + 1, matching the header's column
        // indexes.
        std::vector<std::string> row = {Item->Caption()};
        for (int i = 0; i < Item->SubItems().Count(); ++i)
            row.push_back(Item->SubItems().Strings(i));
        return row;
    };
    return CompareHostRows(texts(Item1), texts(Item2), SortColumn, SortDescending);
}

void StripeHostRow(TListView& List, const TListItem& Item)
{
    // Index counts from 0, so the first, third and fifth rows get the stripe.
    List.Canvas().Brush.Color = Item.Index() % 2 == 0 ? StripeColor : clWindow;
}
