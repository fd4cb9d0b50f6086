#include <QImage>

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
    for (const Case& c : {Case{3600, 0}, Case{-1800, 1800}, Case{1801, -1799}, Case{-3700, -100}}) {
        led.SetAngle(c.Set);
        EXPECT_EQ(led.Angle(), c.Stored) << c.Set;
    }

    // At a square angle a new size defines the body (turned at 90 degrees); at others it snaps back.
    led.SetAngle(0);
    led.SetBounds(0, 0, 40, 20);
    EXPECT_EQ(std::make_pair(led.LedWidth(), led.LedHeight()), std::make_pair(36, 16));
    led.SetAngle(900);
    led.SetBounds(0, 0, 30, 50);
    EXPECT_EQ(std::make_pair(led.LedWidth(), led.LedHeight()), std::make_pair(46, 26));
    led.SetAngle(450);
    const std::pair<int, int> turned{led.Width(), led.Height()};
    led.SetWidth(100);
    led.SetBounds(0, 0, 10, 10);
    EXPECT_EQ(std::make_pair(led.Width(), led.Height()), turned);
    EXPECT_EQ(led.LedWidth(), 46);
}

TEST_F(Led, ValuesOutOfRangeAreIgnored)
{
    TALed led(nullptr);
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
    led.SetOuterBorderStyle(iablsNone);
    led.SetGap(2);
    led.SetLedWidth(20);
    led.SetLedHeight(10);
    struct Case {
        TALedClass Shape;
        std::vector<std::pair<double, double>> Body, Ring;
    };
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
        const int top = red(13, 0), bottom = red(13, 15), left = red(0, 8), right = red(25, 8);
        EXPECT_EQ(top > bottom, c.TopLeftLight) << c.Style;
        EXPECT_EQ(left > right, c.TopLeftLight) << c.Style;
        EXPECT_EQ(std::max(top, bottom), 0x80 + 32);
        EXPECT_EQ(std::min(top, bottom), 0x80 - 32);
    }
    const int off = red(13, 8);
    led.SetLedOn(true);
    const int on = red(13, 8);
    EXPECT_NEAR(on, 2 * off, 2) << "an off lamp is half as bright";
    EXPECT_EQ(led.Grab().pixelColor(13, 8).green(), 0);
}

TEST_F(Led, AGlowAroundALitLampAddsItsColourToWhatIsBeneath)
{
    TForm* form = NewForm<TForm>(App.get());
    form->SetClientSize(200, 100);
    auto* led = new TALed(form);
    led->SetParent(form);
    led->SetBounds(80, 40, led->Width(), led->Height());
    led->SetLedPlasticColor(clRed);
    led->SetGaloSize(20);
    led->SetGaloIntensity(10);
    const auto beside = [&] { return form->ClientWidget()->grab().toImage().pixelColor(80 - 5, 40 + 8); };
    const QColor background = beside();
    led->SetGaloON(true);
    EXPECT_EQ(beside(), background) << "no glow while the lamp is off";
    led->SetLedOn(true);
    const QColor glowing = beside();
    EXPECT_GT(glowing.red(), background.red());
    EXPECT_EQ(glowing.green(), background.green());
    led->SetGaloON(false);
    EXPECT_EQ(beside(), background);
}

} // namespace
