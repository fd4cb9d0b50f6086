/*
 * Lays out tool buttons on a tool bar. Each TToolButton owns a QToolButton subclass that paints
 * separators and dividers itself, and the bar places its button children left to right in
 * AlignControls. A change to a button's text, style or parent, or to the bar's captions flag,
 * leads to ShowButtons or ShowPicture. These rebuild icons from the bar's image lists and end in
 * Realign, so sizes and positions follow. Buttons are found by scanning ClientControls for
 * TToolButton, so their order is the order of the bar's children.
 */
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "ComCtrls.h"

namespace {

// Width in pixels that a separator or divider takes in the row, whatever the bar's button width.
constexpr int SeparatorWidth = 8;

bool IsGap(TToolButtonStyle Style) { return Style == tbsSeparator || Style == tbsDivider; }

} // namespace

// A tool button's widget; a separator paints nothing and a divider its line.
class TToolButtonWidget : public QToolButton {
public:
    explicit TToolButtonWidget(TToolButton& Button) : button_(Button)
    {
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        // Ordinary buttons paint as Qt paints them; a separator paints nothing, leaving a blank
        // gap.
        if (!IsGap(button_.Style())) {
            QToolButton::paintEvent(Event);
            return;
        }
        if (button_.Style() == tbsDivider) {
            QPainter painter(this);
            // The line pair sits just left of centre, from y 1 to height-2, for an etched look.
            // For a width of 8, the dark line is at x 3 and the light one at x 4.
            const int x = width() / 2 - 1;
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(x, 1, x, height() - 2);
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(x + 1, 1, x + 1, height() - 2);
        }
    }

private:
    TToolButton& button_;
};

TToolButton::TToolButton(TComponent* Owner) : TControl(Owner)
{
    auto* button = new TToolButtonWidget(*this);
    SetWidget(button);
    QObject::connect(button, &QToolButton::clicked, [this] { Click(); });
    SetBounds(0, 0, 23, 22);
}

TToolBar* TToolButton::Bar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetParent(TWinControl* Parent)
{
    // A button only has a bar once it is parented, so its icon and caption style are rebuilt then.
    TControl::SetParent(Parent);
    ShowPicture();
}

void TToolButton::SetText(const std::string& Value)
{
    TControl::SetText(Value);
    static_cast<QToolButton*>(Widget())->setText(QString::fromStdString(Value));
    if (TToolBar* bar = Bar())
        bar->ShowButtons();
}

void TToolButton::SetImageIndex(int Value)
{
    imageIndex_ = Value;
    ShowPicture();
}

void TToolButton::SetStyle(TToolButtonStyle Value)
{
    style_ = Value;
    auto* button = static_cast<QToolButton*>(Widget());
    // A button already down stays checkable after a style change, so it keeps showing down. Gaps
    // ignore the mouse, so clicks never reach them.
    button->setCheckable(Value == tbsCheck || button->isChecked());
    button->setAttribute(Qt::WA_TransparentForMouseEvents, IsGap(Value));
    if (TToolBar* bar = Bar())
        bar->ShowButtons();
}

bool TToolButton::Down() const { return static_cast<QToolButton*>(Widget())->isChecked(); }

void TToolButton::SetDown(bool Value)
{
    auto* button = static_cast<QToolButton*>(Widget());
    // Any style can be shown down, because a non-check button becomes checkable while down. When
    // released, it stays checkable only as a tbsCheck button.
    button->setCheckable(style_ == tbsCheck || Value);
    button->setChecked(Value);
}

void TToolButton::ShowPicture()
{
    auto* button = static_cast<QToolButton*>(Widget());
    TToolBar* bar = Bar();
    QIcon icon;
    // Without a bar, an image list or a picture at this index, or for a gap, the icon stays empty.
    if (bar && bar->Images() && !IsGap(style_)) {
        const QImage normal = bar->Images()->Picture(imageIndex_);
        if (!normal.isNull()) {
            // The disabled picture comes from DisabledImages when that list exists. Otherwise, or
            // when that list has no picture at this index, it is a greyed copy of the normal one.
            const QImage disabled =
                bar->DisabledImages() ? bar->DisabledImages()->Picture(imageIndex_) : GreyedCopy(normal);
            icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
            icon.addPixmap(QPixmap::fromImage(disabled.isNull() ? GreyedCopy(normal) : disabled), QIcon::Disabled);
            // The icon size follows the picture, so the image list sets it.
            button->setIconSize(normal.size());
        }
    }
    button->setIcon(icon);
    // Captions show under the icon only when the bar shows captions.
    const bool captions = bar && bar->ShowCaptions();
    button->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    if (bar)
        bar->Realign();
}

TToolBar::TToolBar(TComponent* Owner) : TWinControl(Owner)
{
    SetWidget(new QWidget);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

void TToolBar::SetButtonWidth(int Value)
{
    buttonWidth_ = Value;
    Realign();
}

void TToolBar::SetButtonHeight(int Value)
{
    buttonHeight_ = Value;
    Realign();
}

void TToolBar::SetShowCaptions(bool Value)
{
    showCaptions_ = Value;
    ShowButtons();
}

int TToolBar::ButtonCount() const
{
    // Only TToolButton children count; other controls on the bar are not buttons.
    const std::vector<TControl*> children = ClientControls();
    return static_cast<int>(std::count_if(children.begin(), children.end(),
                                          [](TControl* C) { return dynamic_cast<TToolButton*>(C) != nullptr; }));
}

TToolButton* TToolBar::Buttons(int Index) const
{
    // Index counts down on each button passed, and the button where it reaches zero is returned;
    // Index 1, for example, skips the first button. An Index past the last button throws
    // EListError.
    for (TControl* control : ClientControls())
        if (auto* button = dynamic_cast<TToolButton*>(control); button && Index-- == 0)
            return button;
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TToolBar::ShowButtons()
{
    for (TControl* control : ClientControls())
        if (auto* button = dynamic_cast<TToolButton*>(control))
            button->ShowPicture();
    Realign();
}

QSize TToolBar::ButtonSize() const
{
    // Without captions, every button has the set size. With captions, the size grows to the
    // largest size hint of any non-gap button; 23×22 with a hint of 48×38 gives 48×38.
    QSize size(buttonWidth_, buttonHeight_);
    if (!showCaptions_)
        return size;
    for (TControl* control : ClientControls())
        if (auto* button = dynamic_cast<TToolButton*>(control); button && !IsGap(button->Style()))
            size = size.expandedTo(button->Widget()->sizeHint());
    return size;
}

// The buttons side by side in the order they came; separators keep their own width.
void TToolBar::AlignControls(const TRect& Area)
{
    // One size serves all buttons, so captioned buttons line up evenly.
    const QSize size = ButtonSize();
    int left = Area.Left;
    for (TControl* control : ClientControls()) {
        // Hidden controls take no space in the row.
        if (!control->Visible())
            continue;
        auto* button = dynamic_cast<TToolButton*>(control);
        // With buttons 23 wide and Area.Left 0, a button, a separator and a button get lefts of 0,
        // 23 and 31.
        const int width = button && IsGap(button->Style()) ? SeparatorWidth : size.width();
        PlaceControl(*control, Bounds(left, Area.Top + 2, width, size.height()));
        left += width;
    }
}
