#pragma once
// Where a container's children go, as the class library places them: aligned children take
// the edges of the container's client rectangle in turn (tops, then bottoms, lefts, rights,
// and the rest for the client-aligned ones), children that are not aligned keep their
// distances to the anchored sides of the container, and an auto-sized container takes the
// size that just holds its visible children. Pure functions of numbers; TWinControl applies
// them whenever the container or a child changes.

#include <set>
#include <vector>

#include "Graphics.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = std::set<TAnchorKind>;

struct TAlignItem {
    TAlign Align = alNone;
    TAnchors Anchors{akLeft, akTop};
    bool Visible = true;
    // Where the child is now.
    TRect Bounds;
    // Where the program put it last, and the container's client size then: the anchors keep
    // the distances of that moment.
    TRect Placed;
    TPoint PlacedIn;
};

// The bounds of each child, in order. Aligned children go into Client (the container's client
// area less its frame), anchored ones follow the client size (ClientSize) from PlacedIn.
// Invisible children keep their bounds. Among children of the same alignment the one nearer
// that edge goes first (for equal positions the earlier child at the top and left, the later
// one at the bottom and right), as the class library orders them.
std::vector<TRect> AlignControls(const TRect& Client, const TPoint& ClientSize,
                                 const std::vector<TAlignItem>& Items);

// The size of an auto-sized container: its client area reaches the far edges of its visible
// children (Bounds), plus Frame (its size beyond its client rectangle's right and bottom
// edges); with children but none visible it shrinks to Frame. A dimension that the
// container's own Align fixes stays at Current, and so does all of it without children.
TPoint AutoSizeExtent(const std::vector<TAlignItem>& Items, TAlign OwnAlign, const TPoint& Current,
                      const TPoint& Frame);
