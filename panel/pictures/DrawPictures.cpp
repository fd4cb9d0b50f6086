// Draws the panel's pictures at build time: the backgrounds of the three displays, the tool
// bar's buttons (enabled and disabled), the tray icon and the about box's banner.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "base/Usage.h"

namespace {

QImage Transparent(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A display's background, 425 x 80: a light plate for the caption and indicators, and a dark
// glass window of the display's tint where the digits show.
QImage Background(QColor Top, QColor Bottom)
{
    QImage image = Transparent(425, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient plate(0, 0, 0, 80);
    plate.setColorAt(0, QColor(0xf5, 0xf7, 0xfa));
    plate.setColorAt(1, QColor(0xd2, 0xd9, 0xe3));
    p.setPen(QColor(0x8a, 0x97, 0xa8));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(0.5, 0.5, 424, 79), 6, 6);
    p.setPen(QColor(255, 255, 255, 170));
    p.drawLine(QPointF(6, 1.5), QPointF(419, 1.5));

    const QRectF glass(80.5, 22.5, 337, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200)); // the lower edge catches the light: the window lies deeper
    p.drawRoundedRect(glass.translated(0, 1), 4, 4);
    QLinearGradient dark(0, glass.top(), 0, glass.bottom());
    dark.setColorAt(0, Top);
    dark.setColorAt(1, Bottom);
    p.setPen(QColor(0x2a, 0x2f, 0x36));
    p.setBrush(dark);
    p.drawRoundedRect(glass, 4, 4);

    p.setClipRect(glass.adjusted(1, 1, -1, -1));
    p.setPen(QColor(255, 255, 255, 10));
    for (double y = glass.top() + 2; y < glass.bottom(); y += 2)
        p.drawLine(QPointF(glass.left(), y), QPointF(glass.right(), y));
    QLinearGradient glare(0, glass.top(), 0, glass.center().y());
    glare.setColorAt(0, QColor(255, 255, 255, 34));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(glass.left(), glass.top(), glass.width(), glass.height() / 2), glare);
    p.setClipping(false);

    p.setPen(QColor(0xa9, 0xb4, 0xc2));
    p.drawLine(QPointF(8.5, 20.5), QPointF(70.5, 20.5));
    return image;
}

// An arrow head at Tip pointing along Angle (radians).
QPolygonF ArrowHead(QPointF Tip, double Angle, double Size)
{
    const double spread = 0.55;
    return QPolygonF({Tip, Tip - Size * QPointF(std::cos(Angle - spread), std::sin(Angle - spread)),
                      Tip - Size * QPointF(std::cos(Angle + spread), std::sin(Angle + spread))});
}

void DrawUpdate(QPainter& p, QColor Color)
{
    p.setPen(QPen(Color, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(4, 4, 12, 12);
    p.drawArc(ring, 20 * 16, 140 * 16);
    p.drawArc(ring, 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    const double r = 6, cx = 10, cy = 10;
    auto at = [&](double Degrees) {
        const double a = Degrees * std::numbers::pi / 180;
        return QPointF(cx + r * std::cos(a), cy - r * std::sin(a));
    };
    // Each arc ends with a head pointing on round the circle (anticlockwise on the screen).
    p.drawPolygon(ArrowHead(at(160) + QPointF(-0.5, 1.5), std::numbers::pi / 2 + 0.3, 5));
    p.drawPolygon(ArrowHead(at(340) + QPointF(0.5, -1.5), -std::numbers::pi / 2 + 0.3, 5));
}

void DrawStart(QPainter& p, QColor Color)
{
    p.setPen(QPen(Color.darker(130), 1));
    p.setBrush(Color);
    p.drawPolygon(QPolygonF({QPointF(6, 3.5), QPointF(17, 10), QPointF(6, 16.5)}));
}

void DrawStop(QPainter& p, QColor Color)
{
    p.setPen(QPen(Color.darker(130), 1));
    p.setBrush(Color);
    p.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 1.5, 1.5);
}

void DrawSettings(QPainter& p, QColor Color)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = i * std::numbers::pi / teeth;
        const double r = i % 2 == 0 ? 8.0 : 6.0;
        const double half = std::numbers::pi / teeth / 2;
        const QPointF from(10 + r * std::cos(a - half), 10 + r * std::sin(a - half));
        const QPointF to(10 + r * std::cos(a + half), 10 + r * std::sin(a + half));
        if (i == 0)
            gear.moveTo(from);
        else
            gear.lineTo(from);
        gear.lineTo(to);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(10, 10), 2.6, 2.6);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(Color.darker(140), 0.8));
    p.setBrush(Color);
    p.drawPath(gear);
}

// The tool bar's pictures side by side, 20 x 20 each: update, start, stop, settings.
QImage ToolStrip(bool Enabled)
{
    const std::function<void(QPainter&, QColor)> draw[] = {DrawUpdate, DrawStart, DrawStop, DrawSettings};
    const QColor colors[] = {QColor(0x1f, 0x6f, 0xc4), QColor(0x2e, 0x9e, 0x3e), QColor(0xc8, 0x36, 0x2b),
                             QColor(0x6b, 0x74, 0x80)};
    QImage image = Transparent(80, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(i * 20, 0);
        draw[i](p, Enabled ? colors[i] : QColor(0xa8, 0xac, 0xb2));
        p.restore();
    }
    return image;
}

// A clock face with a blue rim showing ten past ten, 32 x 32.
void DrawClock(QPainter& p)
{
    QRadialGradient face(QPointF(13, 12), 16);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(0xdd, 0xe6, 0xf2));
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xb0), 3));
    p.setBrush(face);
    p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
    p.setPen(QPen(QColor(0x33, 0x3a, 0x44), 1.2));
    for (int hour = 0; hour < 12; ++hour) {
        const double a = hour * std::numbers::pi / 6;
        p.drawLine(QPointF(16 + 9.5 * std::cos(a), 16 + 9.5 * std::sin(a)),
                   QPointF(16 + 11 * std::cos(a), 16 + 11 * std::sin(a)));
    }
    p.setPen(QPen(QColor(0x20, 0x24, 0x2a), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(10.5, 12.5));
    p.setPen(QPen(QColor(0x20, 0x24, 0x2a), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(22.5, 8.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x36, 0x2b));
    p.drawEllipse(QPointF(16, 16), 1.8, 1.8);
}

QImage TrayIcon()
{
    QImage image = Transparent(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawClock(p);
    return image;
}

// The about box's banner, 340 x 72: the clock and the product's name on a blue band, with room
// below the name for the line the about box writes there in the language shown.
QImage AboutBanner()
{
    QImage image(340, 72, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 340, 72);
    band.setColorAt(0, QColor(0x14, 0x3f, 0x7a));
    band.setColorAt(1, QColor(0x2a, 0x6f, 0xc0));
    p.fillRect(image.rect(), band);
    p.setPen(QColor(255, 255, 255, 60));
    p.drawLine(0, 71, 340, 71);
    p.save();
    p.translate(14, 8);
    p.scale(1.75, 1.75);
    DrawClock(p);
    p.restore();
    QFont name("DejaVu Sans");
    name.setPixelSize(26);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(84, 8, 250, 34), Qt::AlignLeft | Qt::AlignVCenter, "Tikkora");
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const char* usage = "usage: draw-panel-pictures FOLDER\n"
                        "Draws the configuration panel's pictures into FOLDER, as the build does.\n";
    if (PrintUsageWhenAsked(argc, argv, usage))
        return 0;
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    // Text needs the font database, which needs an application (with no screen: offscreen).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
    const std::pair<const char*, QImage> pictures[] = {
        {"PANEL_LOCAL.png", Background(QColor(0x18, 0x31, 0x4a), QColor(0x06, 0x10, 0x1b))},
        {"PANEL_SERVER.png", Background(QColor(0x15, 0x3a, 0x2a), QColor(0x05, 0x15, 0x0d))},
        {"PANEL_DIFF.png", Background(QColor(0x40, 0x2e, 0x12), QColor(0x18, 0x0f, 0x04))},
        {"PANEL_TOOLBAR.png", ToolStrip(true)},
        {"PANEL_TOOLBAR_DISABLED.png", ToolStrip(false)},
        {"PANEL_TRAY.png", TrayIcon()},
        {"PANEL_ABOUT.png", AboutBanner()},
    };
    for (const auto& [name, image] : pictures)
        if (!image.save(folder + name, "PNG")) {
            std::fprintf(stderr, "cannot write %s%s\n", argv[1], name);
            return 1;
        }
    return 0;
}
