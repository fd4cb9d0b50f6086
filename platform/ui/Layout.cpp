/*
 * Places a container's children with pure arithmetic. AlignControls starts from each child's
 * current bounds. It then recomputes the anchored rectangle of each visible, unaligned child whose
 * anchors differ from left+top. Next it goes through the alignments in the order top, bottom,
 * left, right, client, giving each aligned visible child a strip cut from a shrinking rest
 * rectangle. AutoSizeExtent sizes an auto-sized container from the far edges of its visible
 * children.
 */
#include "Layout.h"

#include <algorithm>

namespace {

// The class library's order of two children of one alignment: true when A goes before B.
bool InsertBefore(const TRect& A, const TRect& B, TAlign Align)
{
    // Ties: for top and left, the strict comparison places an equal later child after the earlier
    // one. For bottom and right, >= places it before, which puts it nearer the edge.
    switch (Align) {
    case alTop: return A.Top < B.Top;
    case alBottom: return A.Bottom >= B.Bottom;
    case alLeft: return A.Left < B.Left;
    case alRight: return A.Right >= B.Right;
    default: return false;
    }
}

// One axis of an anchored child: its start and length in a container that has grown by Growth
// since the child was placed, by the anchors at the start and the end of the axis.
void Anchor(int& Start, int& Length, int PlacedStart, int PlacedLength, int PlacedIn, int Now, bool AtStart,
            bool AtEnd)
{
    Length = PlacedLength;
    // Both anchors stretch the length with the growth: width 100 placed in 400, now 500, gives
    // 200, clamped at 0 when the container shrinks past it.
    if (AtStart && AtEnd)
        Length = std::max(PlacedLength + Now - PlacedIn, 0);
    if (AtStart)
        Start = PlacedStart;
    else if (AtEnd)
        Start = PlacedStart + Now - PlacedIn;
    else if (PlacedIn > 0) // neither: the centre keeps its share of the container
        Start = (PlacedStart + PlacedLength / 2) * Now / PlacedIn - PlacedLength / 2;
    else
        Start = PlacedStart;
}

} // namespace

std::vector<TRect> AlignControls(const TRect& Client, const TPoint& ClientSize, const std::vector<TAlignItem>& Items)
{
    std::vector<TRect> result;
    result.reserve(Items.size());
    for (const TAlignItem& item : Items)
        result.push_back(item.Bounds);

    for (size_t i = 0; i < Items.size(); ++i) {
        const TAlignItem& item = Items[i];
        // Invisible, aligned and default-anchored children keep their Bounds copied above.
        if (!item.Visible || item.Align != alNone || item.Anchors == TAnchors{akLeft, akTop})
            continue;
        TRect& r = result[i];
        int left = 0, top = 0, width = 0, height = 0;
        Anchor(left, width, item.Placed.Left, item.Placed.Width(), item.PlacedIn.X, ClientSize.X,
               item.Anchors.count(akLeft), item.Anchors.count(akRight));
        Anchor(top, height, item.Placed.Top, item.Placed.Height(), item.PlacedIn.Y, ClientSize.Y,
               item.Anchors.count(akTop), item.Anchors.count(akBottom));
        r = Bounds(left, top, width, height);
    }

    TRect rest = Client;
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<size_t> order;
        for (size_t i = 0; i < Items.size(); ++i) {
            if (!Items[i].Visible || Items[i].Align != align)
                continue;
            auto at = order.begin();
            // Insertion sort into order by InsertBefore; this is quadratic in the children of one
            // alignment.
            while (at != order.end() && !InsertBefore(Items[i].Bounds, Items[*at].Bounds, align))
                ++at;
            order.insert(at, i);
        }
        for (size_t i : order) {
            // Sizes come from the original Bounds, not from the anchored result, with negative
            // extents treated as 0.
            const int width = std::max(Items[i].Bounds.Width(), 0), height = std::max(Items[i].Bounds.Height(), 0);
            TRect& r = result[i];
            switch (align) {
            case alTop:
                // For example, a rest top of 0 and a height of 30 give the child 0..30, and the
                // rest now starts at 30.
                r = Bounds(rest.Left, rest.Top, rest.Width(), height);
                rest.Top += height;
                break;
            case alBottom:
                rest.Bottom -= height;
                r = Bounds(rest.Left, rest.Bottom, rest.Width(), height);
                break;
            case alLeft:
                r = Bounds(rest.Left, rest.Top, width, rest.Height());
                rest.Left += width;
                break;
            case alRight:
                rest.Right -= width;
                r = Bounds(rest.Right, rest.Top, width, rest.Height());
                break;
            // Each client-aligned child gets the whole remaining rest, so several of them overlap.
            default: r = rest; break;
            }
            // When strips take more than the rest holds (say bottoms eat past the top), the
            // rectangle would turn inside out; it is clamped to empty instead.
            r.Right = std::max(r.Right, r.Left);
            r.Bottom = std::max(r.Bottom, r.Top);
        }
    }
    return result;
}

TPoint AutoSizeExtent(const std::vector<TAlignItem>& Items, TAlign OwnAlign, const TPoint& Current,
                      const TPoint& Frame)
{
    if (Items.empty())
        return Current;
    // Starting at Frame means children that are all invisible shrink the container to Frame.
    TPoint extent = Frame;
    for (const TAlignItem& item : Items)
        if (item.Visible) {
            // A child ending at Right 120, with Frame.X 10, needs an extent of 130.
            extent.X = std::max(extent.X, item.Bounds.Right + Frame.X);
            extent.Y = std::max(extent.Y, item.Bounds.Bottom + Frame.Y);
        }
    // A container aligned to top or bottom has its width set by its parent, so only its height
    // follows the children; left and right are the reverse, and client fixes both.
    const bool fixedWidth = OwnAlign == alTop || OwnAlign == alBottom || OwnAlign == alClient;
    const bool fixedHeight = OwnAlign == alLeft || OwnAlign == alRight || OwnAlign == alClient;
    return {fixedWidth ? Current.X : extent.X, fixedHeight ? Current.Y : extent.Y};
}
