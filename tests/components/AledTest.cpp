/*
 * Checks TALed's geometry, value ranges, outline points and rendering by grabbing its widget into
 * an image and reading single pixels. Angles are in tenths of a degree, as the 900 that swaps
 * width and height shows. The body sits inside rings of border and gap, so the control is larger
 * than LedWidth by LedHeight. Pixel positions assume the default 26 x 16 lamp with its body from
 * (2, 2) to (24, 14) unless a test changes them.
 */
#include <QImage>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <cmath>

#include "components/Aled.h"
#include "support/GuiTest.h"

namespace {

using Led = GuiTest;

TEST_F(Led, SizeFollowsTheBodyTheRingsAndTheAngle)
{
    TALed led(nullptr);
    EXPECT_EQ(std::make_pair(led.Width(), led.Height()), std::make_pair(26, 16));
    led.SetAngle(900);
    EXPECT_EQ(std::make_pair(led.Width(), led.Height()), std::make_pair(16, 26));
    struct Case {
        int32_t Set, Stored;
    };
    // The stored angle is kept in (-1800, 1800]: 3600 wraps to 0, -1800 becomes 1800, 1801 becomes
    // -1799 and -3700 becomes -100.
    for (const Case& c : {Case{3600, 0}, Case{-1800, 1800}, Case{1801, -1799}, Case{-3700, -100}}) {
        led.SetAngle(c.Set);
        EXPECT_EQ(led.Angle(), c.Stored) << c.Set;
    }

    // At a square angle a new size defines the body (turned at 90 degrees); at others it snaps back.
    led.SetAngle(0);
    led.SetBounds(0, 0, 40, 20);
    // The body is the size less 4, the default rings taking 2 on each side: 40 x 20 gives 36 x 16.
    EXPECT_EQ(std::make_pair(led.LedWidth(), led.LedHeight()), std::make_pair(36, 16));
    led.SetAngle(900);
    led.SetBounds(0, 0, 30, 50);
    // Turned by 900, the new height becomes LedWidth: 50 - 4 = 46, and the width gives LedHeight:
    // 30 - 4 = 26.
    EXPECT_EQ(std::make_pair(led.LedWidth(), led.LedHeight()), std::make_pair(46, 26));
    led.SetAngle(450);
    const std::pair<int, int> turned{led.Width(), led.Height()};
    // At 450 the size is derived from the body, so neither this width nor the bounds below are
    // kept.
    led.SetWidth(100);
    led.SetBounds(0, 0, 10, 10);
    EXPECT_EQ(std::make_pair(led.Width(), led.Height()), turned);
    EXPECT_EQ(led.LedWidth(), 46);
}

TEST_F(Led, ValuesOutOfRangeAreIgnored)
{
    TALed led(nullptr);
    // Each value is outside its setter's range, so the defaults checked below stay in place.
    led.SetGaloIntensity(0);
    led.SetGaloIntensity(11);
    led.SetGaloSize(50);
    led.SetLedPlasticDepth(0);
    led.SetGap(-1);
    EXPECT_EQ(led.GaloIntensity(), 5);
    EXPECT_EQ(led.GaloSize(), 10);
    EXPECT_EQ(led.LedPlasticDepth(), 5);
    EXPECT_EQ(led.Gap(), 0);
}

TEST_F(Led, OutlinesOfTheShapes)
{
    TALed led(nullptr);
    // Without an outer border only the 2-pixel gap surrounds the body, so the body starts at (2,
    // 2) and the ring spans 24 x 14 from the origin.
    led.SetOuterBorderStyle(iablsNone);
    led.SetGap(2);
    led.SetLedWidth(20);
    led.SetLedHeight(10);
    struct Case {
        TALedClass Shape;
        std::vector<std::pair<double, double>> Body, Ring;
    };
    // Outline 0 is the body and 1 its ring; the trapezium's top covers the middle half of the
    // width, 7 to 17 for the body and 6 to 18 for the ring.
    const Case cases[] = {
        {ialcRect, {{2, 2}, {22, 2}, {22, 12}, {2, 12}}, {{0, 0}, {24, 0}, {24, 14}, {0, 14}}},
        {ialcRomb, {{12, 2}, {22, 7}, {12, 12}, {2, 7}}, {{12, 0}, {24, 7}, {12, 14}, {0, 7}}},
        {ialcTriangle, {{12, 2}, {22, 12}, {2, 12}}, {{12, 0}, {24, 14}, {0, 14}}},
        {ialcTrapezium, {{7, 2}, {17, 2}, {22, 12}, {2, 12}}, {{6, 0}, {18, 0}, {24, 14}, {0, 14}}},
    };
    for (const Case& c : cases) {
        led.SetLedClass(c.Shape);
        for (int k : {0, 1}) {
            const auto& expected = k == 0 ? c.Body : c.Ring;
            ASSERT_EQ(led.Outline(k).size(), expected.size()) << c.Shape;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_NEAR(led.Outline(k)[i].X, expected[i].first, 1e-9) << c.Shape << " outline " << k << " point " << i;
                EXPECT_NEAR(led.Outline(k)[i].Y, expected[i].second, 1e-9) << c.Shape << " outline " << k << " point " << i;
            }
        }
    }
    led.SetLedClass(ialcRound);
    // The round body is approximated by 40 points.
    EXPECT_EQ(led.Outline(0).size(), 40u);
}

TEST_F(Led, ShadingOfTheRingsAndTheLamp)
{
    TALed led(nullptr);
    const auto red = [&](int X, int Y) { return led.Grab().pixelColor(X, Y).red(); };
    struct Case {
        TABorderLedStyle Style;
        bool TopLeftLight;
    };
    for (const Case& c : {Case{iablsUp, true}, Case{iablsDown, false}}) {
        led.SetOuterBorderStyle(c.Style);
        // Samples the middle of each edge of the default 26 x 16 lamp.
        const int top = red(13, 0), bottom = red(13, 15), left = red(0, 8), right = red(25, 8);
        EXPECT_EQ(top > bottom, c.TopLeftLight) << c.Style;
        EXPECT_EQ(left > right, c.TopLeftLight) << c.Style;
        // Raised or sunk, the light edge is 32 above 0x80 in red and the dark edge 32 below.
        EXPECT_EQ(std::max(top, bottom), 0x80 + 32);
        EXPECT_EQ(std::min(top, bottom), 0x80 - 32);
    }
    const int off = red(13, 8);
    led.SetLedOn(true);
    const int on = red(13, 8);
    // The centre pixel of the body is read with the lamp off, then on.
    EXPECT_NEAR(on, 2 * off, 2) << "an off lamp is half as bright";
    EXPECT_EQ(led.Grab().pixelColor(13, 8).green(), 0);
}

// Every pixel of the lamp's shape outside its body belongs to a ring: none shows the plastic,
// also where the pieces of a ring meet at the outline's corners, at any angle.
TEST_F(Led, TheRingsCoverTheShapeUpToItsOutline)
{
    TALed led(nullptr);
    led.SetLedWidth(30);
    led.SetLedHeight(24);
    led.SetGap(1);
    led.SetInnerBorderStyle(iablsUp);
    led.SetInnerBorderDepth(1);
    // The test counts a ring pixel as showing the plastic when its green and red differ, which
    // pure green plastic makes plain.
    led.SetLedPlasticColor(RGB(0, 255, 0));
    led.SetLedOn(true);
    for (TALedClass shape : {ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium}) {
        for (int32_t angle : {0, 300, 450, 900, -1350}) {
            led.SetLedClass(shape);
            led.SetAngle(angle);
            QPolygon body;
            for (const TAxyRealPoint& point : led.Outline(0))
                body << QPoint(static_cast<int>(std::nearbyint(point.X)), static_cast<int>(std::nearbyint(point.Y)));
            // The ring area is the widget's mask less the body polygon, with the body's points
            // rounded to whole pixels.
            const QRegion rings = led.Widget()->mask() - QRegion(body, Qt::OddEvenFill);
            const QImage picture = led.Grab();
            int plastic = 0;
            // QRect's right and bottom are inclusive, hence the <= in both loops.
            for (const QRect& rect : rings)
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        plastic += picture.pixelColor(x, y).green() != picture.pixelColor(x, y).red();
            EXPECT_EQ(plastic, 0) << "shape " << shape << " at " << angle;
        }
    }
}

// A texture of two pixels side by side, A and B.
void TwoPixels(TBitmap& Bitmap, QRgb A, QRgb B)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, A);
    image.setPixel(1, 0, B);
    Bitmap.SetImage(image);
}

// The rings of a raised lamp with a gap (28 x 18: the border in rows 0 and 1, the gap in row 2)
// under a texture: the gap shows it, the light top edge its copy 64 lighter in every byte and
// the dark bottom edge its copy 64 darker, tiled from the corner or stretched over the lamp.
TEST_F(Led, BorderTexturesAreTiledOrStretchedLighterOrDarker)
{
    TALed led(nullptr);
    led.SetGap(1);
    led.SetOuterBorderStyle(iablsUp);
    TBitmap texture;
    TwoPixels(texture, qRgb(10, 100, 200), qRgb(200, 100, 10));
    led.SetBorderSubstance(texture);
    EXPECT_EQ(led.BorderSubstance().Image().pixel(1, 0), qRgb(200, 100, 10));
    // Lighter and darker add or take 64 in each byte and clamp: 10 + 64 = 74 but 200 + 64 gives
    // 255, and 10 - 64 gives 0.
    const QRgb a = qRgb(10, 100, 200), b = qRgb(200, 100, 10), lightA = qRgb(74, 164, 255),
               lightB = qRgb(255, 164, 74), darkA = qRgb(0, 36, 136), darkB = qRgb(136, 36, 0);
    struct Probe {
        int X, Y;
        QRgb Tiled, Stretched;
    };
    // Tiled, even x shows A and odd x B; stretched, the two pixels cover the left and right halves
    // of the 28-wide lamp, so x 5 is A and x 22 is B.
    const Probe probes[] = {
        {4, 0, lightA, lightA}, {5, 0, lightB, lightA}, {23, 1, lightB, lightB}, {22, 1, lightA, lightB},
        {4, 2, a, a},           {5, 2, b, a},           {22, 2, a, b},           {6, 17, darkA, darkA},
        {21, 16, darkB, darkB},
    };
    for (TAglSubstanceMode mode : {iasmTile, iasmStretch}) {
        led.SetBorderSubsMode(mode);
        const QImage picture = led.Grab();
        for (const Probe& p : probes)
            EXPECT_EQ(picture.pixel(p.X, p.Y), mode == iasmTile ? p.Tiled : p.Stretched)
                << "mode " << mode << " at " << p.X << "," << p.Y;
    }
    led.SetBorderSubstance(TBitmap());
    EXPECT_TRUE(led.BorderSubstance().Empty());
    // Without a texture the light edge is clGray raised by 0x20 in each byte, and the gap row
    // shows GapColor.
    EXPECT_EQ(PixelColor(led.Grab(), 4, 0), clGray + 0x202020);
    EXPECT_EQ(PixelColor(led.Grab(), 4, 2), led.GapColor());
}

// The plastic's texture is shaded as its colour would be: red and blue pixels of the texture
// stay red and blue, half as bright while the lamp is off.
TEST_F(Led, ThePlasticTextureIsTiledOrStretchedAndShaded)
{
    TALed led(nullptr); // 26 x 16, the body from (2, 2) to (24, 14)
    TBitmap texture;
    TwoPixels(texture, qRgb(255, 0, 0), qRgb(0, 0, 255));
    led.SetLedPlasticSubstance(texture);
    const auto red = [](const QColor& C) { return C.red() > 0 && C.green() == 0 && C.blue() == 0; };
    const auto blue = [](const QColor& C) { return C.blue() > 0 && C.red() == 0 && C.green() == 0; };
    // Tiled from the lamp's corner, even x is red and odd x blue.
    led.SetLedPlasticSubsMode(iasmTile);
    QImage picture = led.Grab();
    EXPECT_TRUE(red(picture.pixelColor(12, 8)));
    EXPECT_TRUE(blue(picture.pixelColor(13, 8)));
    // Stretched over the body from x 2 to 24, the left half up to x 12 is red and the right half
    // from x 13 is blue.
    led.SetLedPlasticSubsMode(iasmStretch);
    picture = led.Grab();
    EXPECT_TRUE(red(picture.pixelColor(12, 8)));
    EXPECT_TRUE(red(picture.pixelColor(11, 8)));
    EXPECT_TRUE(blue(picture.pixelColor(13, 8)));
    EXPECT_TRUE(blue(picture.pixelColor(14, 8)));
    const int off = picture.pixelColor(12, 8).red();
    led.SetLedOn(true);
    EXPECT_NEAR(led.Grab().pixelColor(12, 8).red(), 2 * off, 2);

    led.SetLedPlasticSubstance(TBitmap());
    EXPECT_TRUE(led.LedPlasticSubstance().Empty());
    // The test expects the plastic's own colour to read as pure red at the centre.
    EXPECT_TRUE(red(led.Grab().pixelColor(13, 8))) << "the plastic's colour again";
}

TEST_F(Led, AGlowAroundALitLampAddsItsColourToWhatIsBeneath)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(200, 100);
    auto* led = new TALed(form);
    led->SetParent(form);
    // Keeps its own size, placed at (80, 40) on a 200 x 100 form.
    led->SetBounds(80, 40, led->Width(), led->Height());
    led->SetLedPlasticColor(clRed);
    led->SetGaloSize(20);
    led->SetGaloIntensity(10);
    // A form pixel 5 to the left of the lamp on its row 8, inside the 20-pixel glow.
    const auto beside = [&] { return form->ClientWidget()->grab().toImage().pixelColor(80 - 5, 40 + 8); };
    const QColor background = beside();
    led->SetGaloON(true);
    EXPECT_EQ(beside(), background) << "no glow while the lamp is off";
    led->SetLedOn(true);
    const QColor glowing = beside();
    EXPECT_GT(glowing.red(), background.red());
    // Red plastic brightens only the red of what lies beneath.
    EXPECT_EQ(glowing.green(), background.green());
    led->SetGaloON(false);
    EXPECT_EQ(beside(), background);
}

} // namespace
