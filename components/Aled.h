#pragma once
// A lamp: a shaped plastic body (rectangle, ellipse, rhombus, half ellipse, triangle or
// trapezium), optionally turned, in a gap ring and up to two bevelled border rings, shaded and
// slightly noisy, bright when on and half as bright when off. The control takes the shape of its
// outer outline. Sizes follow the body: the control is as large as the turned body with its rings.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <vector>

#include "ui/Controls.h"
#include "ui/Graphics.h"

enum TALedClass { ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium };
enum TABorderLedStyle { iablsUp, iablsDown, iablsNone };
// How a texture covers the lamp: repeated from the top left corner, or stretched over it.
enum TAglSubstanceMode { iasmTile, iasmStretch };

struct TAxyRealPoint {
    double X = 0;
    double Y = 0;
};
using TAxyPoly = std::vector<TAxyRealPoint>;

class TALed : public TGraphicControl {
public:
    explicit TALed(TComponent* Owner);
    ~TALed() override;

    // The texture of the gap and border rings (the light edges of a border get a copy 64 lighter
    // in every colour byte, the dark ones a copy 64 darker); an empty bitmap takes it away.
    const TBitmap& BorderSubstance() const { return borderSubstance_; }
    void SetBorderSubstance(const TBitmap& Value);
    // The texture of the plastic, shaded as the plastic's colour would be; an empty bitmap takes
    // it away.
    const TBitmap& LedPlasticSubstance() const { return plasticSubstance_; }
    void SetLedPlasticSubstance(const TBitmap& Value);

    TALedClass LedClass() const { return ledClass_; }
    void SetLedClass(TALedClass Value);
    // 1..10.
    int32_t LedPlasticDepth() const { return plasticDepth_; }
    void SetLedPlasticDepth(int32_t Value);
    int32_t Gap() const { return gap_; }
    void SetGap(int32_t Value);
    TColor GapColor() const { return gapColor_; }
    void SetGapColor(TColor Value);
    // Tenths of a degree, kept in -1799..1800.
    int32_t Angle() const { return angle_; }
    void SetAngle(int32_t Value);
    TABorderLedStyle InnerBorderStyle() const { return innerStyle_; }
    void SetInnerBorderStyle(TABorderLedStyle Value);
    TABorderLedStyle OuterBorderStyle() const { return outerStyle_; }
    void SetOuterBorderStyle(TABorderLedStyle Value);
    int32_t InnerBorderDepth() const { return innerDepth_; }
    void SetInnerBorderDepth(int32_t Value);
    int32_t OuterBorderDepth() const { return outerDepth_; }
    void SetOuterBorderDepth(int32_t Value);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor Value);
    TColor LedPlasticColor() const { return plasticColor_; }
    void SetLedPlasticColor(TColor Value);
    bool LedOn() const { return ledOn_; }
    void SetLedOn(bool Value);
    int32_t LedWidth() const { return ledWidth_; }
    void SetLedWidth(int32_t Value);
    int32_t LedHeight() const { return ledHeight_; }
    void SetLedHeight(int32_t Value);
    TAglSubstanceMode LedPlasticSubsMode() const { return plasticMode_; }
    void SetLedPlasticSubsMode(TAglSubstanceMode Value);
    TAglSubstanceMode BorderSubsMode() const { return borderMode_; }
    void SetBorderSubsMode(TAglSubstanceMode Value);
    bool GaloON() const { return galoOn_; }
    void SetGaloON(bool Value);
    // 0..49.
    int32_t GaloSize() const { return galoSize_; }
    void SetGaloSize(int32_t Value);
    // 1..10.
    int32_t GaloIntensity() const { return galoIntensity_; }
    void SetGaloIntensity(int32_t Value);

    // At a multiple of 90 degrees the new size defines the body; at other angles the computed
    // size stays.
    void SetBounds(int Left, int Top, int Width, int Height) override;
    // The glow is painted onto the parent, around the lamp.
    void SetParent(TWinControl* Parent) override;
    // The outlines: 0 the body, 1 after the gap, 2 after the inner border, 3 after the outer one.
    const TAxyPoly& Outline(int Index) const { return outlines_[Index]; }

protected:
    void Paint(TCanvas& Canvas) override;
    void DefineWidthHeight();
    void DefinePointArrays();
    void GetPaintBitmap();

private:
    friend class TGlowWidget;
    int Border() const;
    // The pixels between outlines Inner and Outer, split by the shade of the edges of Outer.
    std::pair<QRegion, QRegion> Ring(int Inner, int Outer, TABorderLedStyle Style) const;
    // Fills Region of the picture with Texture as Mode says, or with Color without one.
    void Cover(QPainter& Painter, const QRegion& Region, const QImage& Texture, TAglSubstanceMode Mode,
               TColor Color) const;
    void PlaceGlow();
    bool Square() const; // the angle is a multiple of 90 degrees
    void Rebuild();

    TALedClass ledClass_ = ialcRect;
    int32_t plasticDepth_ = 5;
    int32_t gap_ = 0;
    TColor gapColor_ = 8421504;
    int32_t angle_ = 0;
    TABorderLedStyle innerStyle_ = iablsNone;
    TABorderLedStyle outerStyle_ = iablsDown;
    int32_t innerDepth_ = 0;
    int32_t outerDepth_ = 2;
    TColor borderColor_ = 8421504;
    TColor plasticColor_ = 255;
    bool ledOn_ = false;
    int32_t ledWidth_ = 22;
    int32_t ledHeight_ = 12;
    bool galoOn_ = false;
    int32_t galoSize_ = 10;
    int32_t galoIntensity_ = 5;
    TBitmap borderSubstance_;
    TBitmap plasticSubstance_;
    TAglSubstanceMode plasticMode_ = iasmTile;
    TAglSubstanceMode borderMode_ = iasmTile;

    int width_ = 24;
    int height_ = 14;
    bool sizing_ = false;
    TAxyPoly outlines_[4];
    QImage picture_;
    // The textures as 24-bit pictures, the border's also lighter and darker.
    QImage border_, lightBorder_, darkBorder_, plastic_;
    QPointer<QWidget> glow_; // beneath the lamp, in the parent
};
