/*
 * Draws a lamp control once per change into a kept picture and paints that picture whenever asked.
 * Setters that change shape or size call Rebuild, which runs DefineWidthHeight (the turned box),
 * DefinePointArrays (four outlines and the window's mask), GetPaintBitmap (plastic, gap and border
 * rings) and then PlaceGlow. The order matters because each step reads what the one before it
 * wrote. Setters that change only colours or textures redraw the picture alone, and glow settings
 * only move or show the glow. The glow is a sibling widget in the parent, kept beneath the lamp
 * and added onto what lies under it.
 */
#include "Aled.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Rounds halves to even.
int Nint(double Value) { return static_cast<int>(std::nearbyint(Value)); }

// Converts tenths of a degree to radians, so 900 gives π/2.
double Theta(int32_t Angle) { return Angle * M_PI / 1800.0; }

QPolygon Rounded(const TAxyPoly& Points)
{
    QPolygon polygon;
    for (const TAxyRealPoint& point : Points)
        polygon << QPoint(Nint(point.X), Nint(point.Y));
    return polygon;
}

// The picture's pixels inside an outline, as the window's shape takes them.
QRegion OutlineRegion(const TAxyPoly& Outline) { return QRegion(Rounded(Outline), Qt::OddEvenFill); }

// Shifts 0, 8 and 16 take the bytes that RGB receives as its first, second and third arguments.
uint8_t Channel(TColor Color, int Shift) { return static_cast<uint8_t>((Color >> Shift) & 0xFF); }

// Every colour byte moved by By, within 0..255.
TColor Shifted(TColor Color, int By)
{
    // Each byte is clamped on its own, so with By 32 a byte of 240 becomes 255, not a carry into
    // its neighbour.
    const auto shift = [&](int Shift) { return static_cast<uint8_t>(std::clamp(Channel(Color, Shift) + By, 0, 255)); };
    return RGB(shift(0), shift(8), shift(16));
}

QImage Shifted(const QImage& Image, int By)
{
    QImage shifted = Image;
    for (int y = 0; y < shifted.height(); ++y) {
        uint8_t* line = shifted.scanLine(y);
        // Only the first 3·width bytes of a line are pixels in a 24-bit image; any padding after
        // them is left alone. A null image has no lines and comes back null.
        for (int i = 0; i < 3 * shifted.width(); ++i)
            line[i] = static_cast<uint8_t>(std::clamp(line[i] + By, 0, 255));
    }
    return shifted;
}

// A texture as the lamp keeps it: 24-bit, null for an empty bitmap.
QImage TwentyFourBit(const TBitmap& Bitmap)
{
    return Bitmap.Empty() ? QImage() : Bitmap.Image().convertToFormat(QImage::Format_RGB888);
}

// Dark when the edge faces between 135 and 315 degrees (after a sunken ring's half turn).
bool DarkEdge(const TAxyRealPoint& From, const TAxyRealPoint& To, TABorderLedStyle Style)
{
    // Y grows downwards on screen, hence From.Y − To.Y. On the clockwise rectangle, the top edge
    // gets 0 and the left 900, so both are light; the right gets −900 and the bottom 1800, so both
    // are dark. Sunken rings swap the two.
    const double a = To.X - From.X, c = From.Y - To.Y;
    int angle;
    // A zero-length edge counts as facing 0 degrees and stays light.
    if (a == 0 && c == 0)
        angle = 0;
    else if (a == 0)
        angle = c > 0 ? 900 : -900;
    else
        angle = Nint(std::atan2(c, a) * 1800 / M_PI);
    if (Style == iablsDown)
        angle += 1800;
    const double phi = angle * M_PI / 1800;
    const double s = std::sin(phi), k = std::cos(phi);
    return (s > 0 && k <= -0.70710678) || (s <= 0 && k <= 0.70710678);
}

} // namespace

// The glow: the plastic's colour added to what lies beneath, strongest at the lamp's centre and
// fading to nothing at the ellipse through the middles of the edges of the lamp's box enlarged
// by GaloSize on every side.
class TGlowWidget : public QWidget {
public:
    // Clicks pass through the glow to whatever lies beneath it.
    explicit TGlowWidget(TALed& Led) : led_(Led) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage glow(size(), QImage::Format_RGB32);
        const double w = width(), h = height();
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                // u and v run from −1 to 1 across the widget. With intensity 5, the centre gets
                // (255 − 0)·5/10 = 127.5, which rounds to 128; every point at or beyond the
                // ellipse clamps to 0.
                const double u = 2 * x / w - 1, v = 2 * y / h - 1;
                const int g = std::clamp(Nint((255 - std::sqrt(u * u + v * v) * 255) * led_.galoIntensity_ / 10), 0, 255);
                const TColor c = led_.plasticColor_;
                glow.setPixel(x, y, qRgb(Channel(c, 0) * g / 255, Channel(c, 8) * g / 255, Channel(c, 16) * g / 255));
            }
        }
        QPainter painter(this);
        // Plus adds each glow byte to the parent's pixel and saturates at 255, so black glow
        // pixels change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(0, 0, glow);
    }

private:
    TALed& led_;
};

TALed::TALed(TComponent* Owner) : TGraphicControl(Owner) { Rebuild(); }

// If the parent has already destroyed the glow, the QPointer is null and the delete does nothing.
TALed::~TALed() { delete glow_.data(); }

void TALed::SetParent(TWinControl* Parent)
{
    TGraphicControl::SetParent(Parent);
    // Each new parent gets a fresh glow in its client widget; the old glow is deleted first, even
    // when the lamp is taken off every parent.
    delete glow_.data();
    if (Parent) {
        glow_ = new TGlowWidget(*this);
        glow_->setParent(Parent->ClientWidget());
    }
    PlaceGlow();
}

void TALed::PlaceGlow()
{
    if (!glow_)
        return;
    // The glow is placed in the parent's coordinates, GaloSize beyond the lamp on every side.
    glow_->setGeometry(Left() - galoSize_, Top() - galoSize_, width_ + 2 * galoSize_, height_ + 2 * galoSize_);
    // The glow shows only while the lamp, its glow and the lamp's visibility are all on and the
    // size is positive.
    glow_->setVisible(ledOn_ && galoOn_ && galoSize_ > 0 && Visible());
    // The glow is stacked right beneath the lamp so that the lamp covers the glow's bright middle.
    glow_->stackUnder(Widget());
    glow_->update();
}

int TALed::Border() const
{
    // Rings whose style is none add no depth. With the defaults (gap 0, inner none, outer 2) this
    // gives 2.
    return gap_ + (innerStyle_ != iablsNone ? innerDepth_ : 0) + (outerStyle_ != iablsNone ? outerDepth_ : 0);
}

bool TALed::Square() const
{
    const double theta = Theta(angle_);
    return std::abs(std::cos(theta)) < 0.0001 || std::abs(std::sin(theta)) < 0.0001;
}

void TALed::Rebuild()
{
    // The outlines need width_ and height_, the picture needs the outlines, and the glow needs the
    // final size.
    DefineWidthHeight();
    GetPaintBitmap();
    Invalidate();
    PlaceGlow();
}

void TALed::DefineWidthHeight()
{
    const int b = Border();
    const double theta = Theta(angle_), w = ledWidth_ + 2 * b, h = ledHeight_ + 2 * b;
    // Gives the bounding box of the turned body with its rings. With the defaults w = 26 and h =
    // 16: at 0 this is 26×16, at 900 it is 16×26, and at 450 it is 0.7071·42 ≈ 29.7, so 30×30.
    width_ = Nint(std::abs(std::cos(theta) * w) + std::abs(std::sin(theta) * h));
    height_ = Nint(std::abs(std::sin(theta) * w) + std::abs(std::cos(theta) * h));
    // While sizing_ is set, the SetBounds override passes the given size straight through instead
    // of taking it as a new body size.
    sizing_ = true;
    TGraphicControl::SetBounds(Left(), Top(), width_, height_);
    sizing_ = false;
    DefinePointArrays();
}

void TALed::DefinePointArrays()
{
    const double b = Border();
    const double W = ledWidth_, H = ledHeight_;
    // Curves get 2·m points, at least 2. A 22×12 ellipse gets 44 points, π/22 apart.
    const int m = std::max({ledWidth_, ledHeight_, 1});
    // Each point of the body with the way it moves outwards by d.
    struct TBase {
        double X, Y;
        double (*MoveX)(double, int, double);
        double (*MoveY)(double, int, double);
        double T; // the curve parameter of a point on a curve
    };
    using Move = double (*)(double, int, double);
    // Capture-free lambdas convert to the plain function pointers that TBase stores.
    const Move none = [](double V, int, double) { return V; };
    const Move minus = [](double V, int D, double) { return V - D; };
    const Move plus = [](double V, int D, double) { return V + D; };
    // Curve points move by d along (sin T, −cos T), away from the centre as on a circle.
    const Move radialX = [](double V, int D, double T) { return V + D * std::sin(T); };
    const Move radialY = [](double V, int D, double T) { return V - D * std::cos(T); };
    // D is an int, so a depth of 5 moves the trapezium's top corners by 2.
    const Move halfMinus = [](double V, int D, double) { return V - D / 2; };
    const Move halfPlus = [](double V, int D, double) { return V + D / 2; };
    std::vector<TBase> base;
    switch (ledClass_) {
    case ialcRect:
        // Corners go clockwise on screen from the top left; DarkEdge's shading relies on this
        // winding.
        base = {{b, b, minus, minus, 0}, {b + W, b, plus, minus, 0}, {b + W, b + H, plus, plus, 0}, {b, b + H, minus, plus, 0}};
        break;
    case ialcRound:
        for (int i = 0; i < 2 * m; ++i) {
            const double t = i * M_PI / m;
            base.push_back({b + W / 2 + W / 2 * std::sin(t), b + H / 2 - H / 2 * std::cos(t), radialX, radialY, t});
        }
        break;
    case ialcRomb:
        base = {{b + ledWidth_ / 2, b, none, minus, 0}, {b + W, b + ledHeight_ / 2, plus, none, 0},
                {b + ledWidth_ / 2, b + H, none, plus, 0}, {b, b + ledHeight_ / 2, minus, none, 0}};
        break;
    case ialcHalfCircle:
        for (int i = 0; i < 2 * m; ++i) {
            // t runs from 0 to exactly π, tracing the right half from (b, b) through (b+W, b+H/2)
            // to (b, b+H). The two corners appended after it close the shape along a straight left
            // side.
            const double t = i * M_PI / (2 * m - 1);
            base.push_back({b + W * std::sin(t), b + H / 2 - H / 2 * std::cos(t), radialX, radialY, t});
        }
        base.push_back({b, b + H, minus, plus, 0});
        base.push_back({b, b, minus, minus, 0});
        break;
    case ialcTriangle:
        base = {{b + ledWidth_ / 2, b, none, minus, 0}, {b + W, b + H, plus, plus, 0}, {b, b + H, minus, plus, 0}};
        break;
    case ialcTrapezium:
        base = {{b + ledWidth_ / 4, b, halfMinus, minus, 0}, {b + (3 * ledWidth_) / 4, b, halfPlus, minus, 0},
                {b + W, b + H, plus, plus, 0}, {b, b + H, minus, plus, 0}};
        break;
    }
    // Each outline moves outwards by the total depth of the rings inside it.
    const int depths[4] = {0, gap_, gap_ + (innerStyle_ != iablsNone ? innerDepth_ : 0), Border()};
    const double theta = Theta(angle_), cs = std::cos(theta), sn = std::sin(theta);
    const double w = W + 2 * b, h = H + 2 * b;
    // The rotation is x' = cos·x + sin·y, y' = −sin·x + cos·y. The offsets put the turned box's
    // centre at the control's centre; at angle 0, with width_ equal to w, ox is 0.
    const double ox = width_ / 2.0 - (cs * w + sn * h) / 2, oy = height_ / 2.0 - (-sn * w + cs * h) / 2;
    for (int k = 0; k < 4; ++k) {
        outlines_[k].clear();
        for (const TBase& point : base) {
            const double x = point.MoveX(point.X, depths[k], point.T), y = point.MoveY(point.Y, depths[k], point.T);
            outlines_[k].push_back({cs * x + sn * y + ox, -sn * x + cs * y + oy});
        }
    }
    // The window takes the shape of the outermost outline only once a widget exists.
    if (Widget())
        Widget()->setMask(OutlineRegion(outlines_[3]));
}

std::pair<QRegion, QRegion> TALed::Ring(int Inner, int Outer, TABorderLedStyle Style) const
{
    const TAxyPoly& in = outlines_[Inner];
    const TAxyPoly& out = outlines_[Outer];
    QRegion light;
    for (size_t i = 0; i < in.size(); ++i) {
        // The inner and outer outlines come from the same base points, so edge i of one faces edge
        // i of the other and the last edge wraps to point 0.
        const size_t next = (i + 1) % in.size();
        if (!DarkEdge(out[i], out[next], Style))
            light += QRegion(Rounded({in[i], out[i], out[next], in[next]}), Qt::OddEvenFill);
    }
    // The ring's pixels are exactly those between the outlines, so that no pixel of the
    // window's shape is left to the plastic where the edges' pieces meet.
    const QRegion ring = OutlineRegion(out) - OutlineRegion(in);
    light &= ring;
    return {light, ring - light};
}

void TALed::Cover(QPainter& Painter, const QRegion& Region, const QImage& Texture, TAglSubstanceMode Mode,
                  TColor Color) const
{
    // Filling the whole picture under a clip confines the paint to Region and keeps a tiled
    // texture aligned to the picture's top left corner.
    Painter.setClipRegion(Region);
    const QRect all = picture_.rect();
    if (Texture.isNull())
        Painter.fillRect(all, ColorToQColor(Color));
    else if (Mode == iasmStretch)
        Painter.drawImage(all, Texture);
    else
        Painter.fillRect(all, QBrush(Texture));
}

void TALed::GetPaintBitmap()
{
    const int b = Border();
    // The picture is at least 1×1, so it is never a null image, even for a zero size.
    picture_ = QImage(std::max(width_, 1), std::max(height_, 1), QImage::Format_RGB888);
    // A texture is painted first, and the loop below then shades its bytes instead of the plain
    // colour. The painter ends at the close of the block, before the lines are touched directly.
    if (!plastic_.isNull()) {
        QPainter painter(&picture_);
        Cover(painter, QRegion(picture_.rect()), plastic_, plasticMode_, clBlack);
    }
    const int q = ledOn_ ? 2 : 1;
    // With a 26×16 box, border 2 and depth 5, s = min(6, 11)·5/20 = 1.5 and spread = 13 + 8 − 4 −
    // 3 = 14.
    const double s = std::min(height_ / 2.0 - b, width_ / 2.0 - b) * plasticDepth_ / 20;
    const double spread = width_ / 2.0 + height_ / 2.0 - 2 * b - 2 * s;
    std::minstd_rand noise(1); // the same grain each time it is drawn
    for (int y = 0; y < picture_.height(); ++y) {
        uint8_t* line = picture_.scanLine(y);
        for (int x = 0; x < picture_.width(); ++x) {
            // Brightness falls off with the pixel's distance across plus down from the centre. The
            // corner (0, 0) is 21 away, so it gets 255 − 21·127/14 = 64.5, which rounds to 64; the
            // noise then adds between 1 and 15 at depth 5.
            int k = spread != 0 ? Nint(255 - (std::abs(x - width_ / 2.0) + std::abs(y - height_ / 2.0)) * 127 / spread) : 0;
            k = std::clamp(k - static_cast<int>(noise() % static_cast<unsigned>(plasticDepth_ * 3)) + 15, 0, 255);
            for (int c = 0; c < 3; ++c) {
                const int byte = plastic_.isNull() ? Channel(plasticColor_, 8 * c) : line[3 * x + c];
                // Integer steps: a byte of 255 on an unlit lamp becomes 255·1/2 = 127, and then
                // 127·k/255.
                line[3 * x + c] = static_cast<uint8_t>(byte * q / 2 * k / 255);
            }
        }
    }
    QPainter painter(&picture_);
    // The gap ring uses the border's texture unshifted, or GapColor when there is no texture.
    if (gap_ > 0)
        Cover(painter, OutlineRegion(outlines_[1]) - OutlineRegion(outlines_[0]), border_, borderMode_, gapColor_);
    const auto shade = [&](int Inner, int Outer, TABorderLedStyle Style) {
        const auto [light, dark] = Ring(Inner, Outer, Style);
        // Without a texture, the light and dark edges use BorderColor moved 32 up or down in every
        // byte.
        Cover(painter, light, lightBorder_, borderMode_, Shifted(borderColor_, 32));
        Cover(painter, dark, darkBorder_, borderMode_, Shifted(borderColor_, -32));
    };
    if (outerStyle_ != iablsNone)
        shade(2, 3, outerStyle_);
    if (innerStyle_ != iablsNone)
        shade(1, 2, innerStyle_);
}

// Painting only copies the prepared picture; all drawing happens when something changes.
void TALed::Paint(TCanvas& Canvas) { Canvas.Painter().drawImage(0, 0, picture_); }

void TALed::SetBounds(int Left, int Top, int Width, int Height)
{
    // While sizing, or at angles off a multiple of 90 degrees, a size from outside is ignored;
    // only the position changes and the glow follows it.
    if (sizing_ || !Square()) {
        TGraphicControl::SetBounds(Left, Top, sizing_ ? Width : width_, sizing_ ? Height : height_);
        if (!sizing_)
            PlaceGlow();
        return;
    }
    const int b = Border();
    // At ±900 the body lies on its side, so width and height swap. For example, 40×30 at 900 with
    // border 2 gives a 26×36 body, which Rebuild turns back into 40×30.
    const bool turned = std::abs(std::sin(Theta(angle_))) > 0.5;
    // A size smaller than the rings leaves a body of 0, not a negative one.
    ledWidth_ = std::max((turned ? Height : Width) - 2 * b, 0);
    ledHeight_ = std::max((turned ? Width : Height) - 2 * b, 0);
    TGraphicControl::SetBounds(Left, Top, Width, Height);
    Rebuild();
}

// Unchanged or out-of-range values are dropped silently, so SetGaloSize(50) does nothing; After
// runs only on a real change.
#define TALED_SETTER(Name, Field, Type, Valid, After) \
    void TALed::Set##Name(Type Value)                 \
    {                                                 \
        if (Value == Field || !(Valid))               \
            return;                                   \
        Field = Value;                                \
        After;                                        \
    }

// Shape and size setters rebuild everything, colour and texture-mode setters redraw only the
// picture, and glow setters only place the glow.
TALED_SETTER(LedClass, ledClass_, TALedClass, true, Rebuild())
TALED_SETTER(LedPlasticDepth, plasticDepth_, int32_t, Value >= 1 && Value <= 10, (GetPaintBitmap(), Invalidate()))
TALED_SETTER(Gap, gap_, int32_t, Value >= 0, Rebuild())
TALED_SETTER(GapColor, gapColor_, TColor, true, (GetPaintBitmap(), Invalidate()))
TALED_SETTER(InnerBorderStyle, innerStyle_, TABorderLedStyle, true, Rebuild())
TALED_SETTER(OuterBorderStyle, outerStyle_, TABorderLedStyle, true, Rebuild())
TALED_SETTER(InnerBorderDepth, innerDepth_, int32_t, Value >= 0, Rebuild())
TALED_SETTER(OuterBorderDepth, outerDepth_, int32_t, Value >= 0, Rebuild())
TALED_SETTER(BorderColor, borderColor_, TColor, true, (GetPaintBitmap(), Invalidate()))
TALED_SETTER(LedPlasticColor, plasticColor_, TColor, true, (GetPaintBitmap(), Invalidate(), PlaceGlow()))
TALED_SETTER(LedOn, ledOn_, bool, true, (GetPaintBitmap(), Invalidate(), PlaceGlow()))
TALED_SETTER(LedWidth, ledWidth_, int32_t, Value >= 0, Rebuild())
TALED_SETTER(LedHeight, ledHeight_, int32_t, Value >= 0, Rebuild())
TALED_SETTER(GaloON, galoOn_, bool, true, PlaceGlow())
TALED_SETTER(GaloSize, galoSize_, int32_t, Value >= 0 && Value <= 49, PlaceGlow())
TALED_SETTER(GaloIntensity, galoIntensity_, int32_t, Value >= 1 && Value <= 10, PlaceGlow())
TALED_SETTER(LedPlasticSubsMode, plasticMode_, TAglSubstanceMode, true, (GetPaintBitmap(), Invalidate()))
TALED_SETTER(BorderSubsMode, borderMode_, TAglSubstanceMode, true, (GetPaintBitmap(), Invalidate()))

void TALed::SetBorderSubstance(const TBitmap& Value)
{
    // Comparing the 24-bit conversion means that setting the same picture again does nothing.
    const QImage texture = TwentyFourBit(Value);
    if (texture == border_)
        return;
    border_ = texture;
    borderSubstance_.SetImage(texture);
    // The border's light and dark copies are made once here, not on every redraw.
    lightBorder_ = Shifted(texture, 64);
    darkBorder_ = Shifted(texture, -64);
    GetPaintBitmap();
    Invalidate();
}

void TALed::SetLedPlasticSubstance(const TBitmap& Value)
{
    const QImage texture = TwentyFourBit(Value);
    if (texture == plastic_)
        return;
    plastic_ = texture;
    plasticSubstance_.SetImage(texture);
    GetPaintBitmap();
    Invalidate();
}

void TALed::SetAngle(int32_t Value)
{
    // Brings the angle into −1799..1800: 2700 becomes −900, and −1800 becomes 1800.
    while (Value > 1800)
        Value -= 3600;
    while (Value <= -1800)
        Value += 3600;
    if (Value == angle_)
        return;
    angle_ = Value;
    Rebuild();
}
