#pragma once
// Colours and the canvas of the class library over QPainter. TColor keeps the class
// library's byte order, 0x00BBGGRR (red in the low byte), or names a system colour. The canvas draws without
// antialiasing and covers the pixels GDI covers: a shape given by (Left, Top, Right, Bottom)
// covers Left..Right-1 and Top..Bottom-1, its 1-pixel outline included.

#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QPainter;

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
// System colours (the high bit set, the system's colour index below): they follow the
// desktop's palette.
constexpr TColor clWindow = static_cast<TColor>(0x80000005);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);

TColor RGB(uint8_t Red, uint8_t Green, uint8_t Blue);
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

enum TPenStyle { psSolid, psClear };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TCanvas {
public:
    // Draws with Painter, which must outlive the canvas.
    explicit TCanvas(QPainter& Painter);

    TPen Pen;
    TBrush Brush;
    TColor FontColor = clBlack;

    // The brush alone.
    void FillRect(const TRect& Rect);
    // The brush inside, the pen around.
    void Rectangle(int Left, int Top, int Right, int Bottom);
    void RoundRect(int Left, int Top, int Right, int Bottom, int CornerWidth, int CornerHeight);
    void Polygon(const std::vector<TPoint>& Points);
    void MoveTo(int X, int Y);
    // The pen from the pen position to (X, Y), the end point left out.
    void LineTo(int X, int Y);
    // Text in the font colour, its top left at (X, Y); "&" stays as it is.
    void TextOut(int X, int Y, const std::string& Text);
    int TextWidth(const std::string& Text) const;
    int TextHeight(const std::string& Text) const;

    // For the layer's own drawing (labels, panels).
    QPainter& Painter() { return painter_; }

private:
    // Sets the painter's pen and brush from Pen and Brush (or none).
    void Prepare(bool WithPen, bool WithBrush);

    QPainter& painter_;
    TPoint penPos_;
};
