/*
 * Draws a label's caption as 16-segment characters. Each setter stores its value and calls
 * Invalidate, so the next Paint picks it up. Paint fills the background and grid unless the label
 * is transparent. PaintDisplay then places the text by Alignment, snapped to the grid when one is
 * shown, and walks its characters. PaintDigit builds sixteen segment boxes for each character and
 * lights those whose bits are set in its scheme. PaintDigitRect draws each box in the chosen
 * style. TextWidth decides half width from the character itself, PaintDigit from the scheme's bits
 * 13 and 14.
 */
#include "Adigitaldisplay.h"

#include <string>
#include <vector>

#include "SegmentCharacters.h"

namespace {

// Bits 13 and 14 are the point square and the colon squares in PaintDigit's table; a character
// lighting either advances by half a digit width.
constexpr uint16_t HalfWidthSegments = (1 << 13) | (1 << 14);

// The caption's characters: a character beyond ASCII (any UTF-8 sequence) counts once, as
// one not in the table.
std::vector<char> Characters(const std::string& Caption)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are skipped, so a two-byte
    // character yields a single '\0', which has no scheme.
    std::vector<char> characters;
    for (unsigned char byte : Caption)
        if ((byte & 0xC0) != 0x80)
            characters.push_back(byte < 0x80 ? static_cast<char>(byte) : '\0');
    return characters;
}

} // namespace

TADigitalDisplay::TADigitalDisplay(TComponent* Owner) : TCustomLabel(Owner)
{
    // AutoSize is turned off so that the 200 by 60 bounds set next are kept for the sample
    // caption.
    SetColor(11330290);
    SetAutoSize(false);
    SetBounds(Left(), Top(), 200, 60);
    SetCaption("88:88:88");
}

void TADigitalDisplay::SetDigitStyle(TADigitStyle Value)
{
    digitStyle_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitColor(TColor Value)
{
    digitColor_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitHeight(int32_t Value)
{
    digitHeight_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitWidth(int32_t Value)
{
    if (Value < 1)
        return;
    digitWidth_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitSpace(int32_t Value)
{
    digitSpacing_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitWeight(int32_t Value)
{
    digitWeight_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetDigitCorner(int32_t Value)
{
    digitCornerSize_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetGridColor(TColor Value)
{
    gridColor_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetGridSize(int32_t Value)
{
    gridSize_ = Value;
    Invalidate();
}

void TADigitalDisplay::SetShowGrid(bool Value)
{
    showGrid_ = Value;
    Invalidate();
}

uint16_t TADigitalDisplay::FindScheme(char Character) { return SegmentScheme(Character); }

int TADigitalDisplay::CalcDisplayWidth() const { return TextWidth(Caption()); }

// Starting at minus one spacing cancels the spacing after the last character. With defaults (width
// 16, spacing 6), "12:34" gives 4 × 22 + (8 + 6) − 6 = 96; empty text gives −6.
int TADigitalDisplay::TextWidth(const std::string& Text) const
{
    int width = -digitSpacing_;
    for (char character : Characters(Text))
        width += (character == '.' || character == ':' ? digitWidth_ / 2 : digitWidth_) + digitSpacing_;
    return width;
}

void TADigitalDisplay::Paint(TCanvas& Canvas)
{
    const TRect rect = ClientRect();
    Canvas.Pen.Width = 1;
    // A clear brush is the default, so a transparent label gets neither background nor grid.
    Canvas.Brush.Style = bsClear;
    if (!Transparent()) {
        Canvas.Brush.Color = Color();
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(rect);
        if (showGrid_ && gridSize_ > 0)
            PaintGrid(Canvas, rect);
    }
    PaintDisplay(Canvas, rect);
}

// Lines start one grid step in from the left and top edges. Paint calls this only when gridSize_
// is positive, which the loops need to advance.
void TADigitalDisplay::PaintGrid(TCanvas& Canvas, const TRect& Rect)
{
    Canvas.Pen.Color = gridColor_;
    Canvas.Pen.Style = psSolid;
    for (int x = Rect.Left + gridSize_; x < Rect.Right; x += gridSize_) {
        Canvas.MoveTo(x, Rect.Top);
        Canvas.LineTo(x, Rect.Bottom);
    }
    for (int y = Rect.Top + gridSize_; y < Rect.Bottom; y += gridSize_) {
        Canvas.MoveTo(Rect.Left, y);
        Canvas.LineTo(Rect.Right, y);
    }
}

void TADigitalDisplay::PaintDisplay(TCanvas& Canvas, const TRect& Rect)
{
    // The digits are centred vertically; a digit taller than the rect starts above its top.
    int y = Rect.Top + (Rect.Height() - digitHeight_) / 2;
    int x = Rect.Left;
    // Centring example: a 200-pixel rect and a 96-pixel caption give x = Left + 52.
    if (Alignment() == taRightJustify)
        x = Rect.Right - CalcDisplayWidth() - 1;
    else if (Alignment() == taCenter)
        x = Rect.Left + (Rect.Width() - CalcDisplayWidth()) / 2;
    if (showGrid_ && gridSize_ > 0) {
        // Snapping rounds the offsets down to whole grid steps: an x offset of 52 with grid 3
        // becomes 51.
        x = Rect.Left + ((x - Rect.Left) / gridSize_) * gridSize_;
        y = Rect.Top + ((y - Rect.Top) / gridSize_) * gridSize_;
    }
    Canvas.Brush.Color = digitColor_;
    Canvas.Brush.Style = bsSolid;
    Canvas.Pen.Color = digitColor_;
    Canvas.Pen.Style = psSolid;
    Canvas.Pen.Width = 1;
    for (char character : Characters(Caption()))
        x += PaintDigit(Canvas, character, x, y);
}

int TADigitalDisplay::PaintDigit(TCanvas& Canvas, char Character, int X, int Y)
{
    const uint16_t mask = FindScheme(Character);
    const int W = digitWidth_, H = digitHeight_, T = digitWeight_, C = digitCornerSize_;
    // hl is a horizontal bar's length and vl a half-height vertical's length. With defaults (W 16,
    // H 30, T 3, C 2): hl = 12, vl = 12, upper verticals span Y+2 to Y+14, and lower ones Y+16 to
    // Y+28.
    const int hl = W - 2 * C, vl = (H - 3 * C) / 2;
    const int slashWidth = hl / 2 - T / 2;
    const int upper = Y + C, lower = Y + vl + 2 * C;
    const int middle = X + W / 2 - T / 2;
    const int rightSlash = X + W + T / 2 - C - hl / 2;
    const int point = X + W / 4 - T / 2;
    const auto box = [](int Left, int Top, int Width, int Height) {
        return TRect{Left, Top, Left + Width, Top + Height};
    };
    // Index order is the scheme's bit order: outer ring 0–5 (left, top, right, lower right,
    // bottom, lower left), middle bar 6, inner diagonals and halves 7–12, point 13, colon 14,
    // full-height centre bar 15.
    const TRect segments[16] = {
        box(X, upper, T, vl),
        box(X + C, Y, hl, T),
        box(X + W - T, upper, T, vl),
        box(X + W - T, lower, T, vl),
        box(X + C, Y + H - T, hl, T),
        box(X, lower, T, vl),
        box(X + C, Y + vl + C + C / 2 - T / 2, hl, T),
        box(X + C, upper, slashWidth, vl),
        box(middle, upper, T, vl),
        box(rightSlash, upper, slashWidth, vl),
        box(rightSlash, lower, slashWidth, vl),
        box(middle, lower, T, vl),
        box(X + C, lower, slashWidth, vl),
        box(point, Y + H - T, T, T),
        box(point, Y + C + vl / 2, T, T), // the colon's upper square; the lower one below
        box(middle, Y + H / 2 - vl / 2, T, vl),
    };
    // Bit 14 lights both colon squares; with defaults they sit at Y+8 and Y+22.
    for (int n = 0; n < 16; ++n) {
        if (!(mask & (1 << n)))
            continue;
        PaintDigitRect(Canvas, segments[n], n);
        if (n == 14)
            PaintDigitRect(Canvas, box(point, Y + 2 * C + vl + vl / 2, T, T), n);
    }
    const int advance = mask & HalfWidthSegments ? W / 2 : W;
    return advance + digitSpacing_;
}

void TADigitalDisplay::PaintDigitRect(TCanvas& Canvas, const TRect& Rect, int Segment)
{
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    // A box of zero or negative size draws nothing.
    if (R <= L || B <= T)
        return; // a corner size too large for the digit leaves no segment
    if (digitStyle_ == dsRectangle) {
        Canvas.Rectangle(L, T, R, B);
        return;
    }
    if (digitStyle_ == dsRound) {
        Canvas.RoundRect(L, T, R, B, digitCornerSize_, digitCornerSize_);
        return;
    }
    // Polygon style: w is the bevel depth and s the vertical thickness of the diagonals, weight ×
    // height / width, 3 × 30 / 16 = 5 with defaults. Outer verticals taper toward the digit's
    // inside and bars toward its centre, the middle bar is pointed at both ends, and segments 8,
    // 11, 13, 14 and 15 stay rectangles.
    const int w = digitWeight_;
    const int s = digitWeight_ * digitHeight_ / digitWidth_;
    switch (Segment) {
    case 0:
    case 5: Canvas.Polygon({{L, T}, {R, T + w}, {R, B - w}, {L, B}}); break;
    case 2:
    case 3: Canvas.Polygon({{L, T + w}, {R, T}, {R, B}, {L, B - w}}); break;
    case 1: Canvas.Polygon({{L, T}, {R, T}, {R - w, B}, {L + w, B}}); break;
    case 4: Canvas.Polygon({{L + w, T}, {R - w, T}, {R, B}, {L, B}}); break;
    case 6:
        Canvas.Polygon({{L + w / 2, T}, {R - w / 2, T}, {R, T + w / 2}, {R - w / 2, B}, {L + w / 2, B}, {L, T + w / 2}});
        break;
    case 7:
    case 10: Canvas.Polygon({{L, T}, {R, B - s}, {R, B}, {L, T + s}}); break;
    case 9:
    case 12: Canvas.Polygon({{R, T}, {R, T + s}, {L, B}, {L, B - s}}); break;
    default: Canvas.Rectangle(L, T, R, B); break;
    }
}
