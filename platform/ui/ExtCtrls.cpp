/*
 * Paints and sizes the panel, bevel, image and link label. TPanel paints in its own widget's
 * paintEvent: its colour unless ParentColor is on, a one-pixel bevel, then the centred caption. It
 * also shrinks its client area by that bevel, so aligned children sit inside the line. TBevel and
 * TImage paint on the canvas that TGraphicControl gives Paint. TImage refits and repaints on every
 * change of its picture, and TLinkLabel opens its URL on a click that has no handler.
 */
#include "ExtCtrls.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "UrlOpener.h"

class TPanelWidget : public QWidget {
public:
    explicit TPanelWidget(TPanel& Panel) : panel_(Panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // With ParentColor the parent shows through as it is drawn (a tab page in the style's colour).
        if (!panel_.ParentColor())
            painter.fillRect(rect(), ColorToQColor(panel_.Color()));
        // Raised puts the light colour on the top and left and the dark one on the bottom and
        // right; lowered swaps them.
        if (panel_.bevelOuter_ != bvNone) {
            const bool raised = panel_.bevelOuter_ == bvRaised;
            const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
            // Shrinking by one puts the right and bottom lines on the last pixel column and row:
            // for a width of 185 the right line is at x = 184.
            const QRect r = rect().adjusted(0, 0, -1, -1);
            painter.setPen(raised ? light : dark);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(raised ? dark : light);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        painter.setPen(palette().color(QPalette::WindowText));
        // With TextShowMnemonic, "&X" shows X underlined.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromStdString(panel_.Text()));
    }

private:
    TPanel& panel_;
};

TPanel::TPanel(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new TPanelWidget(*this));
    ClickOnMouseUp = true;
    PaintsBackground = true;
    SetDefaultColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

void TPanel::AdjustClientRect(TRect& Rect) const
{
    // Takes one pixel off each side to match the painted line: a 185x41 client area becomes (1, 1,
    // 184, 40).
    if (bevelOuter_ != bvNone)
        Rect = {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    bevelOuter_ = Value;
    Invalidate();
    // Realign moves aligned children in or out by the bevel's pixel.
    Realign();
}

TBevel::TBevel(TComponent* Owner) : TGraphicControl(Owner)
{
    ClickOnMouseUp = false;
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value)
{
    shape_ = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value)
{
    style_ = Value;
    Invalidate();
}

void TBevel::Paint(TCanvas& Canvas)
{
    // The first colour takes the top and left lines, the second the bottom and right ones.
    const TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    const int w = Width(), h = Height();
    const auto line = [&](TColor Color, int X1, int Y1, int X2, int Y2) {
        Canvas.Pen.Color = Color;
        Canvas.MoveTo(X1, Y1);
        Canvas.LineTo(X2, Y2);
    };
    // The two polylines of a box whose right and bottom lines lie on R.Right and R.Bottom.
    const auto box = [&](TColor TopLeft, TColor BottomRight, const TRect& R) {
        Canvas.Pen.Color = TopLeft;
        Canvas.MoveTo(R.Left, R.Bottom);
        Canvas.LineTo(R.Left, R.Top);
        Canvas.LineTo(R.Right, R.Top);
        Canvas.Pen.Color = BottomRight;
        Canvas.LineTo(R.Right, R.Bottom);
        Canvas.LineTo(R.Left, R.Bottom);
    };
    switch (shape_) {
    // bsFrame draws the second colour's box one pixel in, then the first colour's box at the
    // corner, ending at w-2 and h-2 over it.
    case bsBox: box(first, second, {0, 0, w - 1, h - 1}); break;
    case bsFrame:
        box(second, second, {1, 1, w - 1, h - 1});
        box(first, first, {0, 0, w - 2, h - 2});
        break;
    case bsTopLine:
        line(first, 0, 0, w, 0);
        line(second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(first, 0, h - 2, w, h - 2);
        line(second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, h);
        line(second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(first, w - 2, 0, w - 2, h);
        line(second, w - 1, 0, w - 1, h);
        break;
    case bsSpacer: break;
    }
}

TImage::TImage(TComponent* Owner) : TGraphicControl(Owner)
{
    // A new picture refits the image while AutoSize is on and repaints it.
    picture_.OnChange = [this](TObject*) {
        AdjustSize();
        Invalidate();
    };
    SetBounds(0, 0, 105, 105);
}

void TImage::SetCenter(bool Value)
{
    center_ = Value;
    Invalidate();
}

void TImage::SetStretch(bool Value)
{
    stretch_ = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value)
{
    proportional_ = Value;
    Invalidate();
}

void TImage::AdjustSize()
{
    // An empty bitmap leaves the size as it is.
    if (AutoSize() && !picture_.Bitmap().Empty())
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
}

void TImage::Paint(TCanvas& Canvas)
{
    const TBitmap& bitmap = picture_.Bitmap();
    if (bitmap.Empty())
        return;
    int width = bitmap.Width(), height = bitmap.Height();
    if (stretch_) {
        width = Width();
        height = Height();
        // For a 200x100 bitmap in 105x105 the scale is min(0.525, 1.05) = 0.525, which gives
        // 105x52.
        if (proportional_) { // the largest size of the picture's proportions that fits
            const double scale = std::min(double(Width()) / bitmap.Width(), double(Height()) / bitmap.Height());
            width = static_cast<int>(bitmap.Width() * scale);
            height = static_cast<int>(bitmap.Height() * scale);
        }
    }
    // With Center a 50x50 picture in 105x105 starts at (27, 27). A picture larger than the control
    // gets negative offsets.
    const int left = center_ ? (Width() - width) / 2 : 0, top = center_ ? (Height() - height) / 2 : 0;
    // Without Stretch the bitmap keeps its own size, whatever the control's size.
    Canvas.StretchDraw(Bounds(left, top, width, height), bitmap);
}

TLinkLabel::TLinkLabel(TComponent* Owner) : TCustomLabel(Owner)
{
    // The link look is blue, underlined and under the hand pointer.
    Font().SetColor(clBlue);
    Font().SetStyle({fsUnderline});
    SetCursor(crHandPoint);
}

void TLinkLabel::Click()
{
    // An OnClick handler, or an empty URL, gives the label's ordinary click; only then is the URL
    // not opened.
    if (OnClick || URL.empty())
        TCustomLabel::Click();
    else
        OpenUrl(URL);
}
