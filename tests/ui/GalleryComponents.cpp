// The gallery's page of the spin buttons and the lamps: spin edits, a spin button that takes
// the focus on a press, the built-in glyphs and glyphs of the program's, and lamps under
// textures tiled and stretched. The textures are drawn here, in code.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "components/Aled.h"
#include "components/Aspinedit.h"
#include "Gallery.h"
#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"

namespace {

TLabel* Note(TCustomForm* Form, int Left, int Top, const std::string& Caption)
{
    auto* label = Place<TLabel>(Form, Form, "", Left, Top);
    label->SetCaption(Caption);
    return label;
}

// Brushed metal: grey streaks along the rows, each row a little lighter or darker.
QImage BrushedMetal()
{
    QImage image(48, 48, QImage::Format_RGB32);
    std::minstd_rand noise(7);
    for (int y = 0; y < image.height(); ++y) {
        const int row = 150 + static_cast<int>(noise() % 40) - 20;
        for (int x = 0; x < image.width(); ++x) {
            const int grey = std::clamp(row + static_cast<int>(noise() % 16) - 8, 0, 255);
            image.setPixel(x, y, qRgb(grey, grey, std::min(grey + 6, 255)));
        }
    }
    return image;
}

// The facets of a lens: cells of 6 pixels, bright in the middle and darker to their edges.
QImage LensFacets(const QColor& Color)
{
    QImage image(6, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const double d = std::hypot(x - 2.5, y - 2.5) / 3.6;
            const double light = 1.0 - 0.45 * d;
            image.setPixel(x, y, qRgb(int(Color.red() * light), int(Color.green() * light), int(Color.blue() * light)));
        }
    return image;
}

// A shine: a white spot at the upper left fading into the colour.
QImage Shine(const QColor& Color)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Color);
    QPainter painter(&image);
    QRadialGradient gradient(QPointF(22, 20), 30);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Color);
    painter.fillRect(image.rect(), gradient);
    return image;
}

// A wide stripe pattern for a stretched ring: dark and light bands across the width.
QImage Bands()
{
    QImage image(8, 1, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        image.setPixel(x, 0, x % 2 ? qRgb(170, 140, 60) : qRgb(110, 80, 30));
    return image;
}

// A plus or a minus in black on magenta, which the bottom-left pixel makes see-through.
QImage SignGlyph(bool Plus)
{
    QImage image(7, 7, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    for (int i = 0; i < 7; ++i) {
        image.setPixel(i, 3, qRgb(0, 0, 0));
        if (Plus)
            image.setPixel(3, i, qRgb(0, 0, 0));
    }
    return image;
}

class TComponentPage : public TForm {
public:
    explicit TComponentPage(TComponent* Owner) : TForm(Owner)
    {
        SetName("ComponentPage");
        SetCaption("Gallery: lamps and spin buttons");
        SetClientSize(640, 330);
        SpinButtons();
        Lamps();
    }

    TASpinButton* FocusSpin = nullptr;

private:
    void SpinButtons()
    {
        Note(this, 10, 8, "Spin edits (the second only by its buttons):");
        auto* interval = Place<TASpinEdit>(this, this, "IntervalSpin", 10, 28, 90);
        interval->Digits = 0;
        interval->MinValue = 1;
        interval->MaxValue = 99;
        interval->SetValue(15);
        auto* difference = Place<TASpinEdit>(this, this, "DifferenceSpin", 110, 28, 90);
        difference->EditorEnabled = false;
        difference->SetValue(2.5);

        Note(this, 10, 70, "A spin button that takes the focus on a press:");
        FocusSpin = Place<TASpinButton>(this, this, "FocusSpin", 10, 90, 30, 56);
        FocusSpin->SetTabStop(true);
        TLabel* pressed = Note(this, 50, 110, "not pressed yet");
        FocusSpin->OnUpClick = [pressed](TObject*) { pressed->SetCaption("up clicked, the up button focused"); };
        FocusSpin->OnDownClick = [pressed](TObject*) {
            pressed->SetCaption("down clicked, the down button focused");
            std::printf("clicked down\n");
            std::fflush(stdout);
        };

        Note(this, 10, 160, "Built-in glyphs, four times their size:");
        for (int i = 0; i < 2; ++i) {
            auto* glyph = Place<TImage>(this, this, "", 10 + i * 50, 182, 36, 24);
            glyph->SetStretch(true);
            glyph->Picture().Bitmap().Assign(i == 0 ? FocusSpin->UpGlyph() : FocusSpin->DownGlyph());
        }
        Note(this, 10, 222, "Glyphs of the program's (on magenta, see-through):");
        auto* own = Place<TASpinButton>(this, this, "SignSpin", 10, 242, 24, 40);
        TBitmap plus, minus;
        plus.SetImage(SignGlyph(true));
        minus.SetImage(SignGlyph(false));
        own->SetUpGlyph(&plus);
        own->SetDownGlyph(&minus);
    }

    void Lamps()
    {
        const int left = 330;
        Note(this, left, 8, "Lamps under textures drawn for the gallery:");
        Note(this, left, 30, "tiled");
        Note(this, left, 130, "stretched");
        TBitmap metal, lens, shine, bands;
        metal.SetImage(BrushedMetal());
        lens.SetImage(LensFacets(QColor(255, 170, 20)));
        shine.SetImage(Shine(QColor(30, 120, 255)));
        bands.SetImage(Bands());
        struct Lamp {
            TALedClass Shape;
            bool On;
            TABorderLedStyle Style;
        };
        const Lamp lamps[] = {
            {ialcRect, false, iablsUp}, {ialcRect, true, iablsUp}, {ialcRound, true, iablsDown}, {ialcTriangle, true, iablsUp}};
        for (int row = 0; row < 2; ++row) {
            const bool stretched = row == 1;
            for (int i = 0; i < 4; ++i) {
                auto* led = Place<TALed>(this, this, "", left + 10 + i * 72, 50 + row * 100);
                led->SetLedClass(lamps[i].Shape);
                led->SetLedWidth(48);
                led->SetLedHeight(36);
                led->SetGap(2);
                led->SetInnerBorderStyle(iablsDown);
                led->SetInnerBorderDepth(2);
                led->SetOuterBorderStyle(lamps[i].Style);
                led->SetOuterBorderDepth(4);
                led->SetBorderSubstance(stretched ? bands : metal);
                led->SetLedPlasticSubstance(stretched ? shine : lens);
                led->SetBorderSubsMode(stretched ? iasmStretch : iasmTile);
                led->SetLedPlasticSubsMode(stretched ? iasmStretch : iasmTile);
                led->SetLedOn(lamps[i].On);
            }
        }
        Note(this, left, 250, "The textures:");
        const TBitmap* textures[] = {&metal, &lens, &shine, &bands};
        for (int i = 0; i < 4; ++i) {
            auto* image = Place<TImage>(this, this, "", left + 10 + i * 72, 270, 48, 48);
            image->SetStretch(true);
            image->Picture().Bitmap().Assign(*textures[i]);
        }
    }
};

} // namespace

TCustomForm* MakeComponentPage(TGuiApplication& App)
{
    auto* page = App.CreateForm<TComponentPage>();
    page->SetBounds(10, 10, page->Width(), page->Height());
    // Where a press lands on the down button of the spin button that takes the focus.
    QWidget* down = page->FocusSpin->DownButton()->Widget();
    const QPoint press = down->mapTo(page->Widget(), down->rect().center());
    std::printf("press %d %d\n", press.x(), press.y());
    std::fflush(stdout);
    return page;
}
