#pragma once
// Colours, fonts, bitmaps and the canvas of the class library over Qt. TColor keeps the class
// library's byte order, 0x00BBGGRR (red in the low byte), or names a system colour. The canvas
// draws without antialiasing and covers the pixels GDI covers: a shape given by (Left, Top,
// Right, Bottom) covers Left..Right-1 and Top..Bottom-1, its 1-pixel outline included.
//
// Fonts are sized in points at 96 pixels an inch, whatever the screen says, so that a form
// looks the same on every display. The default font is DejaVu Sans 8; the Windows names the
// forms may ask for ("MS Sans Serif", "Small Fonts", "Fixedsys", ...) stand for DejaVu fonts.

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"

class QColor;
class QFont;
class QPainter;

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// System colours (the high bit set, the system's colour index below): they follow the
// desktop's palette.
constexpr TColor clMenu = static_cast<TColor>(0x80000004);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);
constexpr TColor clMenuText = static_cast<TColor>(0x80000007);
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clHighlight = static_cast<TColor>(0x8000000D);
constexpr TColor clHighlightText = static_cast<TColor>(0x8000000E);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
constexpr TColor clGrayText = static_cast<TColor>(0x80000011);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
constexpr TColor cl3DDkShadow = static_cast<TColor>(0x80000015);
constexpr TColor cl3DLight = static_cast<TColor>(0x80000016);
constexpr TColor clInfoText = static_cast<TColor>(0x80000017);
constexpr TColor clInfoBk = static_cast<TColor>(0x80000018);

TColor RGB(uint8_t Red, uint8_t Green, uint8_t Blue);
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// A rectangle by its corner and size (the class library's Bounds).
TRect Bounds(int Left, int Top, int Width, int Height);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = std::set<TFontStyle>;

// A font: every change fires OnChange (the control or canvas that owns it follows).
class TFont {
public:
    TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& Value);
    // Points; Height is the same in pixels, negative as the class library gives it.
    int Size() const { return size_; }
    void SetSize(int Value);
    int Height() const;
    void SetHeight(int Value);
    const TFontStyles& Style() const { return style_; }
    void SetStyle(const TFontStyles& Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    // Takes all of Source's values (one OnChange).
    void Assign(const TFont& Source);
    bool SameAs(const TFont& Other) const;

    TNotifyEvent OnChange;

private:
    void Changed();

    std::string name_ = "DejaVu Sans";
    int size_ = 8;
    TFontStyles style_;
    TColor color_ = clWindowText;
};

QFont FontToQFont(const TFont& Font);
// Makes the layer's default font Qt's and teaches Qt the Windows font names (once per
// application).
void UseDefaultFont();

// A picture the layer cannot read.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
// A resource that the program does not carry.
class EResNotFound : public Exception {
    using Exception::Exception;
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

class TBitmap;

class TCanvas {
public:
    // Draws with Painter, which must outlive the canvas.
    explicit TCanvas(QPainter& Painter);
    virtual ~TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    // The brush alone.
    void FillRect(const TRect& Rect);
    // The brush inside, the pen around.
    void Rectangle(int Left, int Top, int Right, int Bottom);
    void RoundRect(int Left, int Top, int Right, int Bottom, int CornerWidth, int CornerHeight);
    void Polygon(const std::vector<TPoint>& Points);
    void MoveTo(int X, int Y);
    // The pen from the pen position to (X, Y), the end point left out.
    void LineTo(int X, int Y);
    // Text in the font, its top left at (X, Y), over the brush unless the brush is clear; "&"
    // stays as it is.
    void TextOut(int X, int Y, const std::string& Text);
    int TextWidth(const std::string& Text);
    int TextHeight(const std::string& Text);
    // The bitmap with its top left at (X, Y), its transparent parts letting through what is
    // there.
    void Draw(int X, int Y, const TBitmap& Graphic);
    // The bitmap stretched to fill Rect.
    void StretchDraw(const TRect& Rect, const TBitmap& Graphic);
    // The pixels of SourceRect of Source, stretched to Dest (Source may be this canvas).
    void CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect);

    // For the layer's own drawing (labels, panels).
    QPainter& Painter() { return *Active(); }

protected:
    // A canvas that paints on demand (a bitmap's) gives its painter here.
    TCanvas() = default;
    virtual QPainter* Active() { return painter_; }
    // What CopyRect reads from this canvas.
    virtual QImage Pixels(const TRect& Rect);

private:
    // Sets the painter's pen and brush from Pen and Brush (or none).
    void Prepare(bool WithPen, bool WithBrush);

    QPainter* painter_ = nullptr;
    TPoint penPos_;
};

// A picture in memory (PNG, BMP, ... read by Qt), with a canvas to draw on it.
class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    bool Empty() const;
    // A new size keeps what fits, the rest transparent.
    void SetSize(int Width, int Height);
    void SetWidth(int Value) { SetSize(Value, Height()); }
    void SetHeight(int Value) { SetSize(Width(), Value); }
    // EFOpenError when the file does not open, EInvalidGraphic when it is no picture Qt reads.
    void LoadFromFile(const std::string& FileName);
    // The program's own picture Name (see LoadResourceImage); EResNotFound when it has none.
    void LoadFromResourceName(const std::string& Name);
    // As PNG; EFCreateError when it cannot be written.
    void SaveToFile(const std::string& FileName) const;
    void Assign(const TBitmap& Source);
    TCanvas& Canvas();

    // The picture as it is now (what the canvas drew included).
    const QImage& Image() const;
    void SetImage(const QImage& Image);
    // Fired when the bitmap gets another picture (not by drawing on its canvas).
    TNotifyEvent OnChange;

private:
    friend class TBitmapCanvas;
    void EndPaint() const;
    void Changed();

    mutable QImage image_;
    std::unique_ptr<TCanvas> canvas_;
};

// The picture of an image control: a bitmap, telling of every new picture it gets.
class TPicture {
public:
    TPicture();
    TBitmap& Bitmap() { return bitmap_; }
    const TBitmap& Bitmap() const { return bitmap_; }
    int Width() const { return bitmap_.Width(); }
    int Height() const { return bitmap_.Height(); }
    void LoadFromFile(const std::string& FileName) { bitmap_.LoadFromFile(FileName); }

    TNotifyEvent OnChange;

private:
    TBitmap bitmap_;
};

// The program's own pictures: PNG files built into the program with Qt's resource system
// (see tikkora_add_pictures in cmake/TikkoraProgram.cmake), each addressed by its file name
// without ".png". A null image when there is none of that name.
QImage LoadResourceImage(const std::string& Name);

// A copy of Image drawn as the class library draws a disabled picture: grey, lighter, with
// its transparency kept.
QImage GreyedCopy(const QImage& Image);
