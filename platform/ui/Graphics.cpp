/*
 * Maps the class library's colours, fonts, canvas and bitmap onto Qt. ColorToQColor unpacks a
 * 0x00BBGGRR value or looks up a system colour in the application palette, and FontToQFont turns
 * point sizes into pixel sizes at a fixed 96 pixels an inch. TCanvas draws through a QPainter: it
 * calls Prepare before each shape to set the pen and brush from Pen and Brush, and it trims
 * outlines and line ends by a pixel to cover what GDI covers. A bitmap's canvas opens its own
 * painter on the bitmap's image at its first drawing, and Image, SetSize, SetImage and the
 * canvas's Pixels close that painter first, so the drawing lands in the image.
 */
#include "Graphics.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPixmap>
#include <QPolygon>
#include <cstdlib>
#include <utility>

namespace {

constexpr int PixelsPerInch = 96;

// Rounds to the nearest pixel by adding half of 72 before dividing: 8 points gives (768 + 36) / 72
// = 11 pixels.
int PointsToPixels(int Points) { return (Points * PixelsPerInch + 36) / 72; }

} // namespace

// Red goes in the low byte, so RGB(255, 0, 0) gives 0x0000FF, which is clRed.
TColor RGB(uint8_t Red, uint8_t Green, uint8_t Blue) { return Red | (Green << 8) | (Blue << 16); }

QColor ColorToQColor(TColor Color)
{
    // System colours have the high bit set, so as a signed TColor they are negative. clBtnFace and
    // any index not listed fall to the default, the palette's Window colour.
    if (Color < 0) {
        const QPalette palette = QGuiApplication::palette();
        switch (Color) {
        case clWindow: return palette.color(QPalette::Base);
        case clMenu: return palette.color(QPalette::Window);
        case clWindowText:
        case clMenuText: return palette.color(QPalette::WindowText);
        case clHighlight: return palette.color(QPalette::Highlight);
        case clHighlightText: return palette.color(QPalette::HighlightedText);
        case clBtnShadow: return palette.color(QPalette::Dark);
        case clGrayText: return palette.color(QPalette::Disabled, QPalette::WindowText);
        case clBtnText: return palette.color(QPalette::ButtonText);
        case clBtnHighlight: return palette.color(QPalette::Light);
        case cl3DDkShadow: return palette.color(QPalette::Shadow);
        case cl3DLight: return palette.color(QPalette::Midlight);
        case clInfoText: return palette.color(QPalette::ToolTipText);
        case clInfoBk: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::Window);
        }
    }
    // Unpacks the low byte as red: clOlive, 0x008080, gives red 0x80, green 0x80, blue 0.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// The alpha of Color is dropped.
TColor QColorToColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }

TRect Bounds(int Left, int Top, int Width, int Height) { return {Left, Top, Left + Width, Top + Height}; }

void TFont::SetName(const std::string& Value)
{
    name_ = Value;
    Changed();
}

void TFont::SetSize(int Value)
{
    size_ = Value;
    Changed();
}

// With the default size of 8 points this gives -11.
int TFont::Height() const { return -PointsToPixels(size_); }

// The sign of Value is ignored and pixels round to the nearest point: -11 gives (792 + 48) / 96 =
// 8, so Height and SetHeight round-trip. OnChange fires through SetSize.
void TFont::SetHeight(int Value) { SetSize((std::abs(Value) * 72 + PixelsPerInch / 2) / PixelsPerInch); }

void TFont::SetStyle(const TFontStyles& Value)
{
    style_ = Value;
    Changed();
}

void TFont::SetColor(TColor Value)
{
    color_ = Value;
    Changed();
}

// Sets the fields directly so that the copy fires OnChange once rather than four times.
void TFont::Assign(const TFont& Source)
{
    name_ = Source.name_;
    size_ = Source.size_;
    style_ = Source.style_;
    color_ = Source.color_;
    Changed();
}

bool TFont::SameAs(const TFont& Other) const
{
    return name_ == Other.name_ && size_ == Other.size_ && style_ == Other.style_ && color_ == Other.color_;
}

void TFont::Changed()
{
    // The sender is always passed as null.
    if (OnChange)
        OnChange(nullptr);
}

QFont FontToQFont(const TFont& Font)
{
    QFont font(QString::fromStdString(Font.Name()));
    // Keeps the pixel size at least 1: a size of 0 points converts to 0 pixels and is raised to 1.
    font.setPixelSize(std::max(PointsToPixels(Font.Size()), 1));
    font.setBold(Font.Style().count(fsBold));
    font.setItalic(Font.Style().count(fsItalic));
    font.setUnderline(Font.Style().count(fsUnderline));
    font.setStrikeOut(Font.Style().count(fsStrikeOut));
    return font;
}

void UseDefaultFont()
{
    // The QPointer turns null when the application it records is destroyed, so an application made
    // later runs the setup again.
    static QPointer<QCoreApplication> done;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || done == QCoreApplication::instance())
        return;
    done = QCoreApplication::instance();
    for (const char* name : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Small Fonts", "Tahoma", "Arial",
                             "Verdana", "Microsoft Sans Serif", "Segoe UI"})
        QFont::insertSubstitution(name, "DejaVu Sans");
    for (const char* name : {"Fixedsys", "Courier", "Courier New", "Terminal", "Lucida Console", "Consolas"})
        QFont::insertSubstitution(name, "DejaVu Sans Mono");
    QFont::insertSubstitution("Times New Roman", "DejaVu Serif");
    // A default TFont: DejaVu Sans at 8 points, 11 pixels.
    const TFont standard;
    QApplication::setFont(FontToQFont(standard));
    // Qt tells the windows that exist later, from the loop; they show the font at once.
    QEvent changed(QEvent::ApplicationFontChange);
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::sendEvent(window, &changed);
}

TCanvas::TCanvas(QPainter& Painter) : painter_(&Painter)
{
    // Without antialiasing, shapes cover whole pixels only, as GDI's do.
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

void TCanvas::Prepare(bool WithPen, bool WithBrush)
{
    QPainter& painter = *Active();
    if (WithPen && Pen.Style != psClear)
        painter.setPen(QPen(ColorToQColor(Pen.Color), Pen.Width > 1 ? Pen.Width : 0)); // 0: exactly one pixel
    else
        painter.setPen(Qt::NoPen);
    if (WithBrush && Brush.Style != bsClear)
        painter.setBrush(ColorToQColor(Brush.Color));
    else
        painter.setBrush(Qt::NoBrush);
}

void TCanvas::FillRect(const TRect& Rect)
{
    // An empty or inverted rectangle draws nothing. The fill takes the brush colour directly and
    // leaves the painter's pen and brush as they were.
    if (Brush.Style != bsClear && Rect.Width() > 0 && Rect.Height() > 0)
        Active()->fillRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), ColorToQColor(Brush.Color));
}

// QPainter's outline of a w x h shape with a one-pixel pen covers w+1 x h+1 pixels, and its
// fill alone covers w x h: both are drawn one pixel smaller to cover what GDI covers.
void TCanvas::Rectangle(int Left, int Top, int Right, int Bottom)
{
    // Rectangle(0, 0, 10, 5) with a pen draws drawRect(0, 0, 9, 4), and its outline covers columns
    // 0..9 and rows 0..4. With a clear pen, the fill alone covers the full 10 x 5.
    if (Right <= Left || Bottom <= Top)
        return;
    Prepare(true, true);
    if (Pen.Style == psClear)
        Active()->drawRect(Left, Top, Right - Left, Bottom - Top);
    else
        Active()->drawRect(Left, Top, Right - Left - 1, Bottom - Top - 1);
}

void TCanvas::RoundRect(int Left, int Top, int Right, int Bottom, int CornerWidth, int CornerHeight)
{
    if (Right <= Left || Bottom <= Top)
        return;
    Prepare(true, true);
    const int shrink = Pen.Style == psClear ? 0 : 1;
    // Qt takes corner radii while the corner arguments are ellipse sizes, so CornerWidth 8 becomes
    // a radius of 4.
    Active()->drawRoundedRect(QRectF(Left, Top, Right - Left - shrink, Bottom - Top - shrink), CornerWidth / 2.0,
                              CornerHeight / 2.0);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points)
{
    // Fewer than two points draw nothing.
    if (Points.size() < 2)
        return;
    QPolygon polygon;
    for (const TPoint& point : Points)
        polygon << QPoint(point.X, point.Y);
    Prepare(true, true);
    Active()->drawPolygon(polygon);
}

void TCanvas::MoveTo(int X, int Y) { penPos_ = {X, Y}; }

void TCanvas::LineTo(int X, int Y)
{
    Prepare(true, false);
    if (X != penPos_.X || Y != penPos_.Y) {
        // GDI leaves the end point out: stop one pixel short along the longer axis.
        const int dx = X - penPos_.X, dy = Y - penPos_.Y;
        // From (0, 0) to (10, 4): steps is 10 and f is 0.9, so the line ends at (9, 3.6), before
        // the end pixel along the longer axis.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const double f = (steps - 1.0) / steps;
        Active()->drawLine(QPointF(penPos_.X, penPos_.Y), QPointF(penPos_.X + dx * f, penPos_.Y + dy * f));
    }
    // The pen position moves even when nothing was drawn, so consecutive LineTo calls join end to
    // end.
    penPos_ = {X, Y};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    QPainter& painter = *Active();
    painter.setFont(FontToQFont(Font));
    const QString text = QString::fromStdString(Text);
    const QFontMetrics metrics = painter.fontMetrics();
    if (Brush.Style != bsClear)
        painter.fillRect(X, Y, metrics.horizontalAdvance(text), metrics.height(), ColorToQColor(Brush.Color));
    // This leaves the painter's pen set to the font colour; shape calls reset it through Prepare.
    painter.setPen(ColorToQColor(Font.Color()));
    // drawText places the baseline, so the ascent is added to put the text's top at Y.
    painter.drawText(X, Y + metrics.ascent(), text);
}

int TCanvas::TextWidth(const std::string& Text)
{
    return QFontMetrics(FontToQFont(Font)).horizontalAdvance(QString::fromStdString(Text));
}

// The text is not used: the height depends on the font alone.
int TCanvas::TextHeight(const std::string&) { return QFontMetrics(FontToQFont(Font)).height(); }

// Uses the painter's current composition mode, so the bitmap's transparent pixels blend with what
// is already there.
void TCanvas::Draw(int X, int Y, const TBitmap& Graphic) { Active()->drawImage(X, Y, Graphic.Image()); }

void TCanvas::StretchDraw(const TRect& Rect, const TBitmap& Graphic)
{
    Active()->drawImage(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), Graphic.Image());
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas& Source, const TRect& SourceRect)
{
    // The pixels are read before this canvas paints. For a bitmap canvas this closes its painter,
    // and Source may be this same canvas. A source that cannot be read gives a null image.
    const QImage pixels = Source.Pixels(SourceRect);
    QPainter& painter = *Active();
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source); // copies, as GDI's copy does
    painter.drawImage(QRect(Dest.Left, Dest.Top, Dest.Width(), Dest.Height()), pixels);
    // Restores the previous mode so that later drawing blends as before.
    painter.setCompositionMode(mode);
}

QImage TCanvas::Pixels(const TRect& Rect)
{
    // Pictures in memory can be read back; a window's pixels cannot while it paints.
    QPaintDevice* device = Active()->device();
    const QRect rect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    // Only image and pixmap devices are copied; any other device gives a null image.
    if (device->devType() == QInternal::Image)
        return static_cast<QImage*>(device)->copy(rect);
    if (device->devType() == QInternal::Pixmap)
        return static_cast<QPixmap*>(device)->copy(rect).toImage();
    return {};
}

// A bitmap's canvas paints on the bitmap's picture from its first drawing until the
// picture is read or replaced.
class TBitmapCanvas : public TCanvas {
public:
    // Uses TCanvas's protected default constructor, so the base painter stays null and all drawing
    // goes through Active.
    explicit TBitmapCanvas(TBitmap& Bitmap) : bitmap_(Bitmap) {}
    // Destroying the painter ends painting, which leaves all drawing in the bitmap's image.
    void End() { painter_.reset(); }

protected:
    QPainter* Active() override
    {
        if (!painter_) {
            // A null image gets a 1 x 1 picture first, because a QPainter cannot paint on a null
            // image.
            if (bitmap_.image_.isNull())
                bitmap_.image_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            painter_ = std::make_unique<QPainter>(&bitmap_.image_);
            painter_->setRenderHint(QPainter::Antialiasing, false);
        }
        return painter_.get();
    }
    QImage Pixels(const TRect& Rect) override
    {
        // Painting must end before the copy, so that drawing not yet finished is included.
        End();
        return bitmap_.image_.copy(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    }

private:
    TBitmap& bitmap_;
    std::unique_ptr<QPainter> painter_;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() { EndPaint(); }

void TBitmap::EndPaint() const
{
    // The cast holds because Canvas only ever creates a TBitmapCanvas.
    if (canvas_)
        static_cast<TBitmapCanvas&>(*canvas_).End();
}

// Reads image_ without ending painting; drawing does not change the size.
int TBitmap::Width() const { return image_.width(); }

int TBitmap::Height() const { return image_.height(); }

bool TBitmap::Empty() const { return image_.isNull(); }

void TBitmap::SetSize(int Width, int Height)
{
    EndPaint();
    // Negative sizes become 0, and a zero width or height gives a null image, so Empty becomes
    // true.
    QImage image(std::max(Width, 0), std::max(Height, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!image_.isNull())
        QPainter(&image).drawImage(0, 0, image_);
    image_ = image;
    // OnChange fires even when the size is unchanged.
    Changed();
}

void TBitmap::LoadFromFile(const std::string& FileName)
{
    QFile file(QString::fromStdString(FileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + FileName + "\"");
    QImage image;
    // With no format given, Qt chooses the reader from the file's contents.
    if (!image.load(&file, nullptr))
        throw EInvalidGraphic("Unknown picture file format: " + FileName);
    SetImage(image);
}

void TBitmap::LoadFromResourceName(const std::string& Name)
{
    const QImage image = LoadResourceImage(Name);
    if (image.isNull())
        throw EResNotFound("Resource " + Name + " not found");
    SetImage(image);
}

void TBitmap::SaveToFile(const std::string& FileName) const
{
    // Image ends painting first, so the canvas's drawing is saved. The file is written as PNG
    // whatever its extension.
    if (!Image().save(QString::fromStdString(FileName), "PNG"))
        throw EFCreateError("Cannot create file \"" + FileName + "\"");
}

void TBitmap::Assign(const TBitmap& Source) { SetImage(Source.Image()); }

TCanvas& TBitmap::Canvas()
{
    if (!canvas_)
        canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return *canvas_;
}

const QImage& TBitmap::Image() const
{
    EndPaint();
    return image_;
}

void TBitmap::SetImage(const QImage& Image)
{
    EndPaint();
    // Every image is kept in the format the canvas paints on.
    image_ = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Changed();
}

void TBitmap::Changed()
{
    if (OnChange)
        OnChange(nullptr);
}

TPicture::TPicture()
{
    // Passes the bitmap's changes on to the picture's own OnChange, again with a null sender.
    bitmap_.OnChange = [this](TObject*) {
        if (OnChange)
            OnChange(nullptr);
    };
}

QImage LoadResourceImage(const std::string& Name)
{
    // A Name of "Open" reads ":/pictures/Open.png"; a name with no such resource gives a null
    // image.
    return QImage(QString::fromStdString(":/pictures/" + Name + ".png"));
}

QImage GreyedCopy(const QImage& Image)
{
    // Uses the non-premultiplied format so that the grey can be written independently of the
    // alpha.
    QImage grey = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Black becomes 128 and white stays 255 (128 + 127); alpha is kept as it was.
            const int level = 128 + qGray(line[x]) / 2; // half way to white
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return grey;
}
