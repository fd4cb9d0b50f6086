#include <QHelpEvent>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolTip>
#include <qdrawutil.h>

#include "ComCtrls.h"
#include "Forms.h"

namespace {

// Above and below the panels.
constexpr int StatusBorder = 2;
// A panel's text keeps this far from its frame's outer edge (the frame's line and a pixel).
constexpr int TextInset = 2;

} // namespace

std::vector<TRect> StatusPanelRects(const std::vector<int>& Widths, int Width, int Height)
{
    std::vector<TRect> rects;
    int left = 0;
    for (size_t i = 0; i < Widths.size(); ++i) {
        const int right = i + 1 == Widths.size() ? Width : left + std::max(Widths[i], 0);
        rects.push_back({i == 0 ? left : left + 2, StatusBorder, std::max(right, left), Height - StatusBorder});
        left = right;
    }
    return rects;
}

// Draws the simple text or the panels itself, so that the panels keep the widths the program
// gives them (Qt's own status bar spreads its items). It is as high as a line of its font in a
// panel needs; a text cut at a panel's end shows whole as the panel's tool tip.
class TStatusBarWidget : public QStatusBar {
public:
    explicit TStatusBarWidget(TStatusBar& Bar) : bar_(Bar)
    {
        setSizeGripEnabled(false);
        setFixedHeight(LineHeight());
    }

    QSize sizeHint() const override { return {QStatusBar::sizeHint().width(), LineHeight()}; }

protected:
    void changeEvent(QEvent* Event) override
    {
        QStatusBar::changeEvent(Event);
        if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
            setFixedHeight(LineHeight());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        if (Simple()) {
            Text(painter, TextArea(-1), bar_.SimpleText());
            return;
        }
        // Sunken, with the lower and right edges in mid grey: white ones would not show on the
        // bar's light grey, and each panel would seem open at the bottom, running on below the
        // window's edge.
        QPalette edges = palette();
        edges.setColor(QPalette::Light, palette().color(QPalette::Mid));
        for (int i = 0; i < bar_.PanelCount(); ++i) {
            qDrawShadePanel(&painter, PanelArea(i), edges, true, 1);
            Text(painter, TextArea(i), bar_.Panels(i).Text());
        }
    }

    bool event(QEvent* Event) override
    {
        if (Event->type() != QEvent::ToolTip)
            return QStatusBar::event(Event);
        const auto* help = static_cast<QHelpEvent*>(Event);
        const int first = Simple() ? -1 : 0; // -1: the simple text
        const int end = Simple() ? 0 : bar_.PanelCount();
        for (int i = first; i < end; ++i) {
            const QRect area = TextArea(i);
            const QString text = QString::fromStdString(i < 0 ? bar_.SimpleText() : bar_.Panels(i).Text());
            if (!area.contains(help->pos()) || fontMetrics().horizontalAdvance(text) <= area.width())
                continue;
            QToolTip::showText(help->globalPos(), PlainToolTip(text.trimmed().toStdString()), this, area);
            return true;
        }
        return QStatusBar::event(Event); // the bar's own hint, if any
    }

private:
    // A line of the font in a panel, with the borders above and below.
    int LineHeight() const { return fontMetrics().height() + 2 * (StatusBorder + TextInset); }
    bool Simple() const { return bar_.SimplePanel() || bar_.PanelCount() == 0; }
    QRect PanelArea(int Index) const
    {
        const TRect r = bar_.PanelRect(Index);
        return {r.Left, r.Top, r.Width(), r.Height()};
    }
    // Where the text of panel Index (-1: the simple text) goes.
    QRect TextArea(int Index) const
    {
        const QRect area = Index < 0 ? QRect(0, StatusBorder, width(), height() - 2 * StatusBorder) : PanelArea(Index);
        return area.adjusted(TextInset, TextInset, -TextInset, -TextInset);
    }
    void Text(QPainter& Painter, const QRect& Area, const std::string& Text)
    {
        const QString shown = fontMetrics().elidedText(QString::fromStdString(Text), Qt::ElideRight, Area.width());
        Painter.drawText(Area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

    TStatusBar& bar_;
};

void TStatusPanel::SetText(const std::string& Value)
{
    text_ = Value;
    bar_.Invalidate();
}

void TStatusPanel::SetWidth(int Value)
{
    width_ = Value;
    bar_.Invalidate();
}

TStatusBar::TStatusBar(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new TStatusBarWidget(*this));
    SetBounds(0, 0, 200, Bar()->sizeHint().height());
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

QStatusBar* TStatusBar::Bar() const { return static_cast<QStatusBar*>(Widget()); }

void TStatusBar::SetParent(TWinControl* Parent)
{
    TWinControl::SetParent(Parent);
    if (auto* form = dynamic_cast<TCustomForm*>(Parent)) {
        static_cast<QMainWindow*>(form->Widget())->setStatusBar(Bar());
        form->ApplyClientSize();
    }
}

void TStatusBar::SetSimplePanel(bool Value)
{
    simplePanel_ = Value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& Value)
{
    simpleText_ = Value;
    Invalidate();
}

TStatusPanel& TStatusBar::AddPanel()
{
    panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(*this)));
    Invalidate();
    return *panels_.back();
}

TRect TStatusBar::PanelRect(int Index) const
{
    std::vector<int> widths;
    for (const auto& panel : panels_)
        widths.push_back(panel->Width());
    return StatusPanelRects(widths, Width(), Height()).at(static_cast<size_t>(Index));
}

TProgressBar::TProgressBar(TComponent* Owner) : TWinControl(Owner)
{
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    SetWidget(bar);
    SetBounds(0, 0, 150, 16);
}

QProgressBar* TProgressBar::Bar() const { return static_cast<QProgressBar*>(Widget()); }

int TProgressBar::Min() const { return Bar()->minimum(); }

void TProgressBar::SetMin(int Value) { Bar()->setMinimum(Value); }

int TProgressBar::Max() const { return Bar()->maximum(); }

void TProgressBar::SetMax(int Value) { Bar()->setMaximum(Value); }

int TProgressBar::Position() const { return Bar()->value(); }

void TProgressBar::SetPosition(int Value) { Bar()->setValue(std::clamp(Value, Min(), Max())); }
