#include "Graphics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPainter>
#include <QPolygon>

TColor RGB(uint8_t Red, uint8_t Green, uint8_t Blue) { return Red | (Green << 8) | (Blue << 16); }

QColor ColorToQColor(TColor Color)
{
    if (Color < 0) {
        const QPalette palette = QGuiApplication::palette();
        switch (Color) {
        case clWindow: return palette.color(QPalette::Base);
        case clWindowText: return palette.color(QPalette::WindowText);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }

TCanvas::TCanvas(QPainter& Painter) : painter_(Painter) { painter_.setRenderHint(QPainter::Antialiasing, false); }

void TCanvas::Prepare(bool WithPen, bool WithBrush)
{
    if (WithPen && Pen.Style != psClear)
        painter_.setPen(QPen(ColorToQColor(Pen.Color), Pen.Width > 1 ? Pen.Width : 0)); // 0: exactly one pixel
    else
        painter_.setPen(Qt::NoPen);
    if (WithBrush && Brush.Style != bsClear)
        painter_.setBrush(ColorToQColor(Brush.Color));
    else
        painter_.setBrush(Qt::NoBrush);
}

void TCanvas::FillRect(const TRect& Rect)
{
    if (Brush.Style != bsClear && Rect.Width() > 0 && Rect.Height() > 0)
        painter_.fillRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), ColorToQColor(Brush.Color));
}

// QPainter's outline of a w x h shape with a one-pixel pen covers w+1 x h+1 pixels, and its
// fill alone covers w x h: both are drawn one pixel smaller to cover what GDI covers.
void TCanvas::Rectangle(int Left, int Top, int Right, int Bottom)
{
    if (Right <= Left || Bottom <= Top)
        return;
    Prepare(true, true);
    if (Pen.Style == psClear)
        painter_.drawRect(Left, Top, Right - Left, Bottom - Top);
    else
        painter_.drawRect(Left, Top, Right - Left - 1, Bottom - Top - 1);
}

void TCanvas::RoundRect(int Left, int Top, int Right, int Bottom, int CornerWidth, int CornerHeight)
{
    if (Right <= Left || Bottom <= Top)
        return;
    Prepare(true, true);
    const int shrink = Pen.Style == psClear ? 0 : 1;
    painter_.drawRoundedRect(QRectF(Left, Top, Right - Left - shrink, Bottom - Top - shrink), CornerWidth / 2.0,
                             CornerHeight / 2.0);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points)
{
    if (Points.size() < 2)
        return;
    QPolygon polygon;
    for (const TPoint& point : Points)
        polygon << QPoint(point.X, point.Y);
    Prepare(true, true);
    painter_.drawPolygon(polygon);
}

void TCanvas::MoveTo(int X, int Y) { penPos_ = {X, Y}; }

void TCanvas::LineTo(int X, int Y)
{
    Prepare(true, false);
    if (X != penPos_.X || Y != penPos_.Y) {
        // GDI leaves the end point out: stop one pixel short along the longer axis.
        const int dx = X - penPos_.X, dy = Y - penPos_.Y;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const double f = (steps - 1.0) / steps;
        painter_.drawLine(QPointF(penPos_.X, penPos_.Y), QPointF(penPos_.X + dx * f, penPos_.Y + dy * f));
    }
    penPos_ = {X, Y};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    painter_.setPen(ColorToQColor(FontColor));
    const QFontMetrics metrics = painter_.fontMetrics();
    painter_.drawText(X, Y + metrics.ascent(), QString::fromStdString(Text));
}

int TCanvas::TextWidth(const std::string& Text) const
{
    return painter_.fontMetrics().horizontalAdvance(QString::fromStdString(Text));
}

int TCanvas::TextHeight(const std::string&) const { return painter_.fontMetrics().height(); }
