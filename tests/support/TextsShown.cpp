/*
 * Walks a form's control tree and collects one line for each shown text control whose text is cut:
 * it needs more room than the widget's style gives it, it reaches past its parent's client area,
 * or another control covers it. Check goes through one parent's visible children, recursing into
 * each windowed child before testing the child itself. The three Room functions turn a label, a
 * button or a group box into the same pair of sizes, measured with that widget's own font and
 * style. CutTexts starts the walk and hands back what was found, in child order.
 */
#include "TextsShown.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <sstream>

#include "GuiTest.h"
#include "ui/Controls.h"
#include "ui/StdCtrls.h"

namespace {

// The rectangle is written through PrintTo, so a finding shows it in the same form as a failing
// expectation on a TRect would.
std::string Describe(const TRect& Rect)
{
    std::ostringstream text;
    PrintTo(Rect, &text);
    return text.str();
}

std::string Describe(const TControl& Control)
{
    return Control.Name() + " \"" + Control.Text() + "\" at " + Describe(Control.BoundsRect());
}

// Only labels, button controls and group boxes carry a text to check; other controls are still
// walked into and can still be found covering one of these.
bool IsText(const TControl& Control)
{
    return dynamic_cast<const TCustomLabel*>(&Control) || dynamic_cast<const TButtonControl*>(&Control) ||
           dynamic_cast<const TGroupBox*>(&Control);
}

// The edges are exclusive, so controls that only touch do not overlap: {0,0,10,10} and
// {10,0,20,10} share no pixel.
bool Overlap(const TRect& A, const TRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The size the text needs, where the control draws it: a label's as it paints itself, a button's
// or box's in the room its style leaves beside the mark or inside the frame.
struct TRoom {
    QSize Needed;
    QSize Given;
};

// With word wrap the text is laid out within the label's own width, so only its height can be too
// large; without it the width is unbounded, so a long line shows up as too wide.
TRoom LabelRoom(const TCustomLabel& Label)
{
    const QFontMetrics metrics = Label.Widget()->fontMetrics();
    const int width = Label.WordWrap() ? Label.Width() : QWIDGETSIZE_MAX;
    // TextShowMnemonic keeps an accelerator's ampersand from being measured as a character.
    const int flags = Qt::TextShowMnemonic | (Label.WordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), flags, QString::fromStdString(Label.Text()));
    return {needed.size(), {Label.Width(), Label.Height()}};
}

// The room is the contents rectangle the style leaves beside a check mark or radio indicator, or
// inside a push button's bevel, and the text is measured as if laid out there.
TRoom ButtonRoom(const TButtonControl& Button)
{
    const auto* widget = static_cast<const QAbstractButton*>(Button.Widget());
    QStyleOptionButton option;
    option.initFrom(widget);
    option.text = widget->text();
    // Any button that is neither a check box nor a radio button is measured as a push button.
    const QStyle::SubElement contents = qobject_cast<const QCheckBox*>(widget)      ? QStyle::SE_CheckBoxContents
                                        : qobject_cast<const QRadioButton*>(widget) ? QStyle::SE_RadioButtonContents
                                                                                    : QStyle::SE_PushButtonContents;
    const QRect room = widget->style()->subElementRect(contents, &option, widget);
    const QRect needed = widget->fontMetrics().boundingRect(room, Qt::TextShowMnemonic, widget->text());
    return {needed.size(), room.size()};
}

// The needed size is the title rectangle the style gives; the given width runs to the box's right
// edge, so a box 200 wide with its title at 8 gives 192.
TRoom GroupRoom(const TGroupBox& Group)
{
    const auto* box = static_cast<const QGroupBox*>(Group.Widget());
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The caption's place runs from its left edge to the frame's right end.
    return {label.size(), {box->width() - label.left(), label.height()}};
}

void Check(const TWinControl& Parent, std::vector<std::string>& Cut)
{
    // Hidden controls are dropped here, so neither they nor anything inside them is checked or
    // counted as covering another control.
    std::vector<const TControl*> shown;
    for (int i = 0; i < Parent.ControlCount(); ++i)
        if (Parent.Controls(i)->Visible())
            shown.push_back(Parent.Controls(i));
    const TRect client = Parent.ClientRect();
    for (size_t i = 0; i < shown.size(); ++i) {
        const TControl& control = *shown[i];
        // Containers are checked inside first, so a group box's children are checked as well as
        // its own caption.
        if (const auto* inner = dynamic_cast<const TWinControl*>(&control))
            Check(*inner, Cut);
        if (!IsText(control) || control.Text().empty())
            continue;
        TRoom room;
        if (const auto* label = dynamic_cast<const TCustomLabel*>(&control))
            room = LabelRoom(*label);
        else if (const auto* button = dynamic_cast<const TButtonControl*>(&control))
            room = ButtonRoom(*button);
        else
            room = GroupRoom(static_cast<const TGroupBox&>(control));
        // Either dimension alone is enough: a text that needs 120x15 where it has 100x17 is
        // reported.
        if (room.Needed.width() > room.Given.width() || room.Needed.height() > room.Given.height())
            Cut.push_back(Describe(control) + ": needs " + std::to_string(room.Needed.width()) + "x" +
                          std::to_string(room.Needed.height()) + ", has " + std::to_string(room.Given.width()) + "x" +
                          std::to_string(room.Given.height()));
        // Bounds are in the parent's client coordinates, which is why they can be compared with
        // ClientRect directly.
        const TRect bounds = control.BoundsRect();
        if (bounds.Left < client.Left || bounds.Top < client.Top || bounds.Right > client.Right ||
            bounds.Bottom > client.Bottom)
            Cut.push_back(Describe(control) + ": outside " + Parent.Name() + " " + Describe(client));
        // An overlapping pair of text controls is reported once, from the earlier one; a non-text
        // control never gets a turn of its own, so it is compared from every text control.
        for (size_t j = 0; j < shown.size(); ++j)
            if (j != i && (j > i || !IsText(*shown[j])) && Overlap(bounds, shown[j]->BoundsRect()))
                Cut.push_back(Describe(control) + ": overlaps " + Describe(*shown[j]));
    }
}

} // namespace

std::vector<std::string> CutTexts(const TWinControl& Root)
{
    std::vector<std::string> cut;
    Check(Root, cut);
    return cut;
}
