/*
 * Tests TADigitalDisplay, a segment display that draws its caption, by grabbing its image and
 * reading pixels. Segments rebuilds each segment's boxes from the cell width W, height H, stroke
 * weight T and corner C; Masks gives, for the character at the same index of Table, the segments
 * it lights, bit n for segment n. The tests cover every character in every style, the caption's
 * width, alignment and grid snapping, refused sizes, and the label behaviour the display carries:
 * constraints, a resize veto, the hint and the context popup.
 */
#include <QImage>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "components/Adigitaldisplay.h"
#include "support/GuiTest.h"

namespace {

struct Box {
    int Left, Top, Width, Height;
    // Half-open: the right and bottom edges lie outside.
    bool Contains(int X, int Y) const { return X >= Left && X < Left + Width && Y >= Top && Y < Top + Height; }
    int CentreX() const { return Left + Width / 2; }
    int CentreY() const { return Top + Height / 2; }
};

// The segments of a character whose cell starts at (x0, y0), as the display's geometry
// table gives them (the colon has two squares).
std::vector<std::vector<Box>> Segments(int x0, int y0, int W, int H, int T, int C)
{
    // hl is the length of a horizontal stroke, vl of a vertical one, slash the width of a
    // diagonal; W 16, H 30, T 3, C 2 give hl 12, vl (30 - 6) / 2 = 12, slash 6 - 1 = 5.
    const int hl = W - 2 * C, vl = (H - 3 * C) / 2, slash = hl / 2 - T / 2;
    return {
        {{x0, y0 + C, T, vl}},
        {{x0 + C, y0, hl, T}},
        {{x0 + W - T, y0 + C, T, vl}},
        {{x0 + W - T, y0 + vl + 2 * C, T, vl}},
        {{x0 + C, y0 + H - T, hl, T}},
        {{x0, y0 + vl + 2 * C, T, vl}},
        {{x0 + C, y0 + vl + C + C / 2 - T / 2, hl, T}},
        {{x0 + C, y0 + C, slash, vl}},
        {{x0 + W / 2 - T / 2, y0 + C, T, vl}},
        {{x0 + W + T / 2 - C - hl / 2, y0 + C, slash, vl}},
        {{x0 + W + T / 2 - C - hl / 2, y0 + vl + 2 * C, slash, vl}},
        {{x0 + W / 2 - T / 2, y0 + vl + 2 * C, T, vl}},
        {{x0 + C, y0 + vl + 2 * C, slash, vl}},
        {{x0 + W / 4 - T / 2, y0 + H - T, T, T}},
        {{x0 + W / 4 - T / 2, y0 + C + vl / 2, T, T}, {x0 + W / 4 - T / 2, y0 + 2 * C + vl + vl / 2, T, T}},
        {{x0 + W / 2 - T / 2, y0 + H / 2 - vl / 2, T, vl}},
    };
}

const std::string Table = "0123456789:.-+*ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const uint16_t Masks[] = {0x003F, 0x000C, 0x0076, 0x005E, 0x004D, 0x005B, 0x007B, 0x000E, 0x007F, 0x005F, 0x4000,
                          0x2000, 0x0040, 0x8040, 0x16C0, 0x006F, 0x0079, 0x0033, 0x007C, 0x0073, 0x0063, 0x007B,
                          0x006D, 0x000C, 0x003C, 0x0269, 0x0031, 0x02AD, 0x04AD, 0x003F, 0x0067, 0x043F, 0x0467,
                          0x005B, 0x0902, 0x003D, 0x1221, 0x142D, 0x1680, 0x0A80, 0x1212};

class DigitalDisplay : public GuiTest {
protected:
    TADigitalDisplay* Make(const std::string& Caption)
    {
        auto* display = new TADigitalDisplay(App.get());
        display->SetDigitColor(clBlack);
        display->SetCaption(Caption);
        return display;
    }
    // The first and last columns holding a digit pixel.
    static std::pair<int, int> LitColumns(const QImage& Image)
    {
        // Both stay -1 when no pixel is lit.
        int first = -1, last = -1;
        for (int x = 0; x < Image.width(); ++x)
            for (int y = 0; y < Image.height(); ++y)
                if (PixelColor(Image, x, y) == clBlack) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return {first, last};
    }
};

// Each segment's centre is lit exactly when the character lights the segment (or when another
// lit segment covers that point).
TEST_F(DigitalDisplay, EveryCharacterLightsExactlyItsSegmentsInEveryStyle)
{
    struct Geometry {
        int W, H, T, C;
    };
    const Geometry geometries[] = {{16, 30, 3, 2}, {32, 56, 6, 4}};
    for (const Geometry& g : geometries) {
        for (TADigitStyle style : {dsRectangle, dsRound, dsPolygon}) {
            for (size_t i = 0; i < Table.size(); ++i) {
                // A lower-case letter must light the same segments as its upper-case form, so both
                // use mask i.
                for (char character : {Table[i], static_cast<char>(std::tolower(Table[i]))}) {
                    TADigitalDisplay* display = Make(std::string(1, character));
                    display->SetDigitStyle(style);
                    display->SetDigitWidth(g.W);
                    display->SetDigitHeight(g.H);
                    display->SetDigitWeight(g.T);
                    display->SetDigitCorner(g.C);
                    display->SetBounds(0, 0, 60, 80);
                    const QImage image = display->Grab();
                    // The cell is centred in the 80-pixel height: H 30 gives y0 25.
                    const int y0 = (80 - g.H) / 2;
                    const auto segments = Segments(0, y0, g.W, g.H, g.T, g.C);
                    const uint16_t mask = Masks[i];
                    for (int n = 0; n < 16; ++n) {
                        for (const Box& box : segments[n]) {
                            const int x = box.CentreX(), y = box.CentreY();
                            bool coveredByOther = false;
                            for (int m = 0; m < 16; ++m)
                                for (const Box& other : segments[m])
                                    coveredByOther |= m != n && (mask & (1 << m)) && other.Contains(x, y);
                            const bool lit = PixelColor(image, x, y) == clBlack;
                            if (mask & (1 << n)) {
                                EXPECT_TRUE(lit) << "'" << character << "' segment " << n << " style " << style;
                            } else if (!coveredByOther) {
                                EXPECT_FALSE(lit) << "'" << character << "' segment " << n << " style " << style;
                            }
                        }
                    }
                    delete display;
                }
            }
        }
    }
}

TEST_F(DigitalDisplay, WidthOfTheCaption)
{
    struct Case {
        const char* Caption;
        int Width;
    };
    // Digits and blanks are 16 wide, the colon and dot 8, with a 6-pixel gap between characters: 6
    // * 16 + 2 * 8 + 7 * 6 = 154, and no characters give -6.
    const Case cases[] = {{"88:88:88", 154}, {"", -6}, {"1.5", 16 + 8 + 16 + 2 * 6}, {"a b", 3 * 16 + 2 * 6},
                          {"\xC3\xA4", 16}}; // a character beyond ASCII is one gap
    for (const Case& c : cases) {
        TADigitalDisplay* display = Make(c.Caption);
        EXPECT_EQ(display->CalcDisplayWidth(), c.Width) << c.Caption;
        delete display;
    }
}

TEST_F(DigitalDisplay, DefaultsAndAlignmentPlaceTheDigits)
{
    TADigitalDisplay* display = Make("88:88:88");
    EXPECT_EQ(display->Width(), 200);
    EXPECT_EQ(display->Height(), 60);
    EXPECT_EQ(display->Color(), RGB(242, 226, 172));
    EXPECT_FALSE(display->AutoSize());
    struct Case {
        TAlignment Alignment;
        bool Grid;
        int First, Last;
    };
    // Right: 200 - 154 - 1 = 45; centred: (200 - 154) div 2 = 23, on a grid of 5 snapped to 20.
    const Case cases[] = {{taLeftJustify, false, 0, 153}, {taRightJustify, false, 45, 198},
                          {taCenter, false, 23, 176},     {taCenter, true, 20, 173}};
    // Each Last is First + 153, the 154-pixel caption's last column.
    for (const Case& c : cases) {
        display->SetAlignment(c.Alignment);
        display->SetShowGrid(c.Grid);
        display->SetGridSize(5);
        display->SetGridColor(clRed);
        const QImage image = display->Grab();
        EXPECT_EQ(LitColumns(image), std::make_pair(c.First, c.Last)) << c.Alignment << " grid " << c.Grid;
        // Column 5 and row 5 lie on the grid of 5; pixel (4, 4) lies between lines and shows the
        // background either way.
        EXPECT_EQ(PixelColor(image, 5, 1), c.Grid ? clRed : display->Color());
        EXPECT_EQ(PixelColor(image, 1, 5), c.Grid ? clRed : display->Color());
        EXPECT_EQ(PixelColor(image, 4, 4), display->Color());
    }
    // Transparent: no background and no grid, but the origin still snaps.
    display->SetTransparent(true);
    const QImage image = display->Grab();
    // The origin still snaps to 20, as in the centred grid case.
    EXPECT_EQ(LitColumns(image), std::make_pair(20, 173));
    EXPECT_NE(PixelColor(image, 5, 1), clRed);
    EXPECT_NE(PixelColor(image, 4, 4), display->Color());
}

TEST_F(DigitalDisplay, WidthsBelowOneAreRefusedAndOversizedCornersDrawNothing)
{
    TADigitalDisplay* display = Make("8");
    display->SetDigitStyle(dsPolygon);
    display->SetDigitWidth(0);
    display->SetDigitWidth(-3);
    // Both widths below one are refused, so the default of 16 stays.
    EXPECT_EQ(display->DigitWidth(), 16);
    display->SetDigitCorner(40);
    // A corner of 40 in a 16-wide cell makes the strokes' lengths negative, so no column is lit.
    EXPECT_EQ(LitColumns(display->Grab()).first, -1);
}

// The display carries the label base's Constraints, OnCanResize, ShowHint and OnContextPopup.
TEST_F(DigitalDisplay, KeepsWithinItsLimitsShowsItsHintAsToldAndHearsOfARightClick)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(400, 200);
    auto* display = new TADigitalDisplay(form);
    display->SetParent(form);
    // The 600 by 20 bounds that follow end as 250 by 40, so the limits are read as minimum width
    // 100, minimum height 40, maximum width 250, maximum height 80.
    display->SetConstraints({100, 40, 250, 80});
    display->SetBounds(0, 0, 600, 20);
    EXPECT_EQ(display->Width(), 250);
    EXPECT_EQ(display->Height(), 40);
    display->OnCanResize = [](TObject*, int&, int& NewHeight, bool& Resize) { Resize = NewHeight <= 60; };
    // Height 70 is vetoed, so the whole change is dropped and the width stays 250.
    display->SetBounds(0, 0, 120, 70);
    EXPECT_EQ(display->Width(), 250) << "refused";
    display->SetBounds(0, 0, 120, 50);
    EXPECT_EQ(display->Width(), 120);

    display->SetHint("Local time|The time of this computer");
    EXPECT_FALSE(display->Widget()->toolTip().isEmpty());
    display->SetShowHint(false);
    EXPECT_TRUE(display->Widget()->toolTip().isEmpty());

    TPoint clicked{0, 0};
    display->OnContextPopup = [&](TObject*, TPoint MousePos, bool& Handled) {
        clicked = MousePos;
        Handled = true;
    };
    form->Show();
    // The click is mapped into form coordinates, yet MousePos arrives relative to the display.
    QTest::mouseClick(form->Widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      display->Widget()->mapTo(form->Widget(), QPoint(7, 9)));
    EXPECT_EQ(clicked, (TPoint{7, 9}));
}

} // namespace
