#pragma once
// The panel: a raised area with its caption in the middle ("&" marks a mnemonic, as on labels).

#include "Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* Owner);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);

private:
    friend class TPanelWidget;
    TBevelCut bevelOuter_ = bvRaised;
    TColor color_ = clBtnFace;
};
