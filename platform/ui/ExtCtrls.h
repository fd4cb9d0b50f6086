#pragma once
// The panel, the bevel, the image control and the link label.

#include "Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A raised area with its caption in the middle ("&" marks a mnemonic, as on labels).
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* Owner);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut Value);

protected:
    // Aligned children stay inside the bevel.
    void AdjustClientRect(TRect& Rect) const override;

private:
    friend class TPanelWidget;
    TBevelCut bevelOuter_ = bvRaised;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// Lines in the shadow and highlight colours of the buttons: a sunken (lowered) or raised box,
// frame or single line, or nothing at all (a spacer).
class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* Owner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle Value);

protected:
    void Paint(TCanvas& Canvas) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// A picture: at the top left, in the middle (Center) or filling the control (Stretch, keeping
// its proportions with Proportional). AutoSize fits the control to the picture.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* Owner);
    TPicture& Picture() { return picture_; }
    bool Center() const { return center_; }
    void SetCenter(bool Value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    bool Proportional() const { return proportional_; }
    void SetProportional(bool Value);

protected:
    void Paint(TCanvas& Canvas) override;
    void AdjustSize() override;

private:
    TPicture picture_;
    bool center_ = false;
    bool stretch_ = false;
    bool proportional_ = false;
};

// A label that looks like a link (blue, underlined, under the hand pointer).
class TLinkLabel : public TCustomLabel {
public:
    explicit TLinkLabel(TComponent* Owner);

    // A web or mail address that a click opens with the desktop's handler (UrlOpener.h), when
    // the label has no OnClick.
    std::string URL;

protected:
    void Click() override;
};
