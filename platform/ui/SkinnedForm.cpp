/*
 * TSkinnedForm drops the window manager's frame. It lays a TCaptionBar child over the top
 * SkinCaptionHeight pixels and draws a 1-pixel border in PaintFrame. The bar paints a gradient,
 * the icon, the shortened title and two glyphs, and it runs every press, move and release through
 * CaptionHitTest. A left press first goes to the application's HookMessage as WM_NCLBUTTONDOWN,
 * and only an unhandled press acts. pressed_, hover_ and dragging_ track the held glyph, the glyph
 * under the pointer and a move the bar does itself.
 */
#include "SkinnedForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include "Guard.h"
#include "Menus.h"

namespace {

// A part of the caption bar, in window coordinates, its edges included.
struct TPart {
    int Left, Top, Right, Bottom;
    // Both edges count: for a width of 100 the close glyph covers X 79 to 90 and Y 5 to 17.
    bool Contains(int X, int Y) const { return X >= Left && X <= Right && Y >= Top && Y <= Bottom; }
    // A QRect made from two corners includes both, so the close glyph is 12 pixels wide.
    QRect Rect() const { return QRect(QPoint(Left, Top), QPoint(Right, Bottom)); }
};

TPart CloseGlyph(int Width) { return {Width - 21, 5, Width - 10, 17}; }
// For a width of 100 this is X 65 to 76, leaving a gap at 77 and 78 before the close glyph.
TPart MinimizeGlyph(int Width) { return {Width - 35, 5, Width - 24, 17}; }
constexpr TPart IconPart = {4, 3, 19, 18};

// The skin: a dark blue bar with white text, a darker border.
const QColor barTop(78, 104, 142);
const QColor barBottom(40, 60, 90);
const QColor border(20, 30, 45);
const QColor glyphHover(110, 140, 185);
const QColor glyphPressed(25, 38, 58);

void PaintClockFace(QPainter& Painter, const QRect& Box)
{
    Painter.setPen(QPen(Qt::white, 1.5));
    Painter.setBrush(barBottom);
    // The 1-pixel inset keeps the 1.5-pixel pen inside the box.
    Painter.drawEllipse(QRectF(Box).adjusted(1, 1, -1, -1));
    const QPointF middle = QRectF(Box).center();
    Painter.drawLine(middle, middle + QPointF(0, -5));
    Painter.drawLine(middle, middle + QPointF(4, 2));
}

} // namespace

int CaptionHitTest(int Width, int X, int Y)
{
    // The close glyph is tested first, then the minimise glyph, then the icon; anything else on
    // the bar is caption.
    if (X < 0 || X >= Width || Y < 0 || Y >= SkinCaptionHeight)
        return HTNOWHERE;
    if (CloseGlyph(Width).Contains(X, Y))
        return HTCLOSE;
    if (MinimizeGlyph(Width).Contains(X, Y))
        return HTMINBUTTON;
    if (IconPart.Contains(X, Y))
        return HTSYSMENU;
    return HTCAPTION;
}

// The caption bar: a widget over the top of the window, outside the client area.
class TCaptionBar : public QWidget {
public:
    TCaptionBar(TSkinnedForm& Form, QWidget& Window) : QWidget(&Window), form_(Form)
    {
        setMouseTracking(true);
        setGeometry(0, 0, Window.width(), SkinCaptionHeight);
        // The filter on the window makes the bar follow the window's width, title and icon.
        // Returning false lets the window still get every event.
        Window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Resize)
            setGeometry(0, 0, parentWidget()->width(), SkinCaptionHeight);
        else if (Event->type() == QEvent::WindowTitleChange || Event->type() == QEvent::WindowIconChange)
            update();
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, barTop);
        fill.setColorAt(1, barBottom);
        painter.fillRect(rect(), fill);
        painter.setPen(border);
        painter.drawLine(0, 0, width() - 1, 0);
        painter.drawLine(0, 0, 0, height() - 1);
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);

        // The window's icon comes first, then the application's, and with neither the bar draws a
        // clock face.
        const QIcon icon = window()->windowIcon().isNull() ? QApplication::windowIcon() : window()->windowIcon();
        if (icon.isNull()) {
            painter.setRenderHint(QPainter::Antialiasing);
            PaintClockFace(painter, IconPart.Rect());
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            icon.paint(&painter, IconPart.Rect());
        }

        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The title runs from 6 pixels right of the icon to 4 pixels before the minimise glyph.
        // For a width of 200 the glyph starts at 165, so the text starts at 25 and is 165 − 19 −
        // 10 = 136 wide.
        const QRect text(IconPart.Right + 6, 0, MinimizeGlyph(width()).Left - IconPart.Right - 10, height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));

        for (const int part : {HTMINBUTTON, HTCLOSE}) {
            const QRect box = (part == HTCLOSE ? CloseGlyph(width()) : MinimizeGlyph(width())).Rect();
            // A glyph looks pressed only while the pointer stays over it; if the pointer moves
            // off, it shows neither look.
            if (pressed_ == part && hover_ == part)
                painter.fillRect(box, glyphPressed);
            else if (hover_ == part)
                painter.fillRect(box, glyphHover);
            painter.setPen(QPen(Qt::white, 2));
            const QRect mark = box.adjusted(3, 3, -3, -3);
            if (part == HTCLOSE) {
                painter.drawLine(mark.topLeft(), mark.bottomRight());
                painter.drawLine(mark.topRight(), mark.bottomLeft());
            } else {
                painter.drawLine(mark.left(), mark.bottom(), mark.right(), mark.bottom());
            }
        }
    }

    void mousePressEvent(QMouseEvent* Event) override
    {
        const QPoint at = Event->position().toPoint();
        const QPoint global = Event->globalPosition().toPoint();
        // The hit is taken from the press position before any handler can move or free the bar.
        const int hit = CaptionHitTest(width(), at.x(), at.y());
        Guarded([&] {
            // A right press anywhere on the bar opens the menu without going through HookMessage.
            if (Event->button() == Qt::RightButton) {
                ShowSystemMenu(global);
                return;
            }
            if (Event->button() != Qt::LeftButton)
                return;
            TMsg message;
            message.Control = &form_;
            message.Message = WM_NCLBUTTONDOWN;
            message.WParam = static_cast<WPARAM>(hit);
            message.LParam = MakeLParam(global.x(), global.y());
            message.Pt = {global.x(), global.y()};
            // The hook may destroy the bar, for instance by freeing the form; the QPointer then
            // turns null and nothing more touches this.
            const QPointer<QWidget> alive = this;
            if ((GuiApplication && GuiApplication->HookMessage(message)) || !alive)
                return;
            switch (hit) {
            case HTCAPTION:
                // The window manager moves the window where it can; otherwise the bar does.
                grab_ = global - window()->pos();
                // When there is no native window, or the system move is refused, dragging_ makes
                // mouseMoveEvent move the window.
                dragging_ = !window()->windowHandle() || !window()->windowHandle()->startSystemMove();
                break;
            // The menu opens just below the icon's left edge.
            case HTSYSMENU: ShowSystemMenu(mapToGlobal(QPoint(IconPart.Left, height()))); break;
            case HTMINBUTTON:
            case HTCLOSE:
                pressed_ = hit;
                update();
                break;
            default: break;
            }
        });
    }

    void mouseMoveEvent(QMouseEvent* Event) override
    {
        if (dragging_ && (Event->buttons() & Qt::LeftButton)) {
            // Subtracting grab_ keeps the pointer at the same offset from the window's corner as
            // at the press.
            window()->move(Event->globalPosition().toPoint() - grab_);
            return;
        }
        const QPoint at = Event->position().toPoint();
        const int hit = CaptionHitTest(width(), at.x(), at.y());
        // The bar repaints only when the part under the pointer changes.
        if (hit != hover_) {
            hover_ = hit;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // Any release ends a drag the bar is doing.
        dragging_ = false;
        if (Event->button() != Qt::LeftButton || pressed_ == HTNOWHERE)
            return;
        const QPoint at = Event->position().toPoint();
        const int pressed = pressed_;
        // pressed_ is cleared before the repaint so the glyph redraws unpressed. The glyph acts
        // only if the button is released over the glyph that was pressed.
        pressed_ = HTNOWHERE;
        update();
        if (CaptionHitTest(width(), at.x(), at.y()) != pressed)
            return;
        Guarded([&] {
            if (pressed == HTCLOSE)
                form_.Close();
            else if (GuiApplication && GuiApplication->MainForm() == &form_)
                GuiApplication->Minimize();
            else
                form_.SetWindowState(wsMinimized);
        });
    }

    void leaveEvent(QEvent*) override
    {
        hover_ = HTNOWHERE;
        update();
    }

private:
    void ShowSystemMenu(const QPoint& At)
    {
        // With no SystemMenu set, nothing opens.
        if (form_.systemMenu_)
            form_.systemMenu_->Popup(At.x(), At.y());
    }

    TSkinnedForm& form_;
    int pressed_ = HTNOWHERE; // the glyph held down
    int hover_ = HTNOWHERE;
    bool dragging_ = false;
    QPoint grab_; // the pointer's distance from the window's corner
};

TSkinnedForm::TSkinnedForm(TComponent* Owner) : TForm(Owner)
{
    SetBorderStyle(bsNone);
    captionBar_ = new TCaptionBar(*this, *Widget());
    // The margins, SkinCaptionHeight at the top and 1 on the other sides, match the caption bar
    // and the border that PaintFrame draws.
    SetFrameMargins(1, SkinCaptionHeight, 1, 1);
}

TSkinnedForm::~TSkinnedForm() = default;

void TSkinnedForm::PaintFrame(QPainter& Painter)
{
    const QRect window = Widget()->rect();
    Painter.setPen(border);
    // The rect shrinks by 1 because drawRect with a 1-pixel pen covers one more pixel to the right
    // and below.
    Painter.drawRect(window.adjusted(0, 0, -1, -1));
}
