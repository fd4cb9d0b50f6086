#pragma once
// How a server list sorts and looks, in the "Select Server" dialog and in the setup wizard alike:
// a click on a column's header sorts by that column (the same column again turns the order
// round), the sorted column's header shows which way, rows compare as CompareHostRows says
// (SelecthostRules.h), and even rows are drawn on a light grey. The forms keep SortColumn and
// SortDescending.

#include "ui/ListView.h"

constexpr int SortedUpPicture = 0;
constexpr int SortedDownPicture = 1;
constexpr TColor StripeColor = 0xF8F8F8; // even rows

// Sorts List by Column, or the other way round when it is sorted by it already.
void ClickHostListColumn(TListView& List, const TListColumn& Column, int& SortColumn, bool& SortDescending);
// The sorted column's picture on its header, none on the others.
void ShowHostListSortColumn(TListView& List, int SortColumn, bool SortDescending);
int CompareHostItems(TListItem* Item1, TListItem* Item2, int SortColumn, bool SortDescending);
// The row's background: the stripe on even rows.
void StripeHostRow(TListView& List, const TListItem& Item);
