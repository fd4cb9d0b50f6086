/*
 * Checks that colours keep red in the low byte, and that shapes drawn through TCanvas on a QImage
 * cover exactly the pixels the (L, T, R, B) rule gives.
 */
#include <QImage>
#include <QPainter>

#include "support/GuiTest.h"

namespace {

TEST(Colors, KeepTheByteOrderRedLow)
{
    // 242 + 226 * 256 + 172 * 65536 = 11330290.
    EXPECT_EQ(RGB(242, 226, 172), 11330290);
    const QColor panel = ColorToQColor(14744572);
    EXPECT_EQ(panel, QColor(0xFC, 0xFB, 0xE0));
    // The conversion goes both ways without loss.
    EXPECT_EQ(QColorToColor(panel), 14744572);
}

using Canvas = GuiTest;

// A shape given by (L, T, R, B) covers L..R-1 and T..B-1, its outline included, as GDI's.
TEST_F(Canvas, CoversThePixelsOfTheShapeAndNoMore)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&image);
        TCanvas canvas(painter);
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = clBlue;
        canvas.Rectangle(2, 3, 7, 9);
        canvas.Brush.Color = clLime;
        canvas.FillRect({10, 10, 12, 12});
        canvas.MoveTo(14, 1);
        canvas.LineTo(18, 1);
    }
    struct Probe {
        int X, Y;
        TColor Color;
    };
    // The rectangle's outline spans 2..6 by 3..8, its inside is blue, and column 7 and row 9 stay
    // white; the fill covers 10..11 only; the line reaches 17, not 18.
    const Probe probes[] = {
        {2, 3, clRed},  {6, 3, clRed},    {2, 8, clRed},    {6, 8, clRed},    {4, 5, clBlue},
        {7, 5, clWhite}, {4, 9, clWhite}, {1, 3, clWhite},  {10, 10, clLime}, {11, 11, clLime},
        {12, 11, clWhite}, {11, 12, clWhite}, {14, 1, clRed}, {17, 1, clRed}, {18, 1, clWhite},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(PixelColor(image, probe.X, probe.Y), probe.Color) << probe.X << "," << probe.Y;
}

} // namespace
