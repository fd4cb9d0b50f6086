#pragma once
// A label that draws its caption as the characters of a 16-segment display: digits, the
// letters A to Z (lower case drawn as upper case), ":", ".", "-", "+" and "*". Any other
// character lights nothing and leaves a character's gap. Each lit segment is a rectangle, a
// rounded rectangle or a bevelled polygon in DigitColor, over the label's colour and an
// optional grid of dots (unless Transparent).

#include <cstdint>
#include <string>

#include "ui/Controls.h"

enum TADigitStyle { dsRectangle, dsRound, dsPolygon };

class TADigitalDisplay : public TCustomLabel {
public:
    explicit TADigitalDisplay(TComponent* Owner);

    TADigitStyle DigitStyle() const { return digitStyle_; }
    void SetDigitStyle(TADigitStyle Value);
    TColor DigitColor() const { return digitColor_; }
    void SetDigitColor(TColor Value);
    int32_t DigitHeight() const { return digitHeight_; }
    void SetDigitHeight(int32_t Value);
    // Values below 1 are refused (the bevel's slope divides by the width).
    int32_t DigitWidth() const { return digitWidth_; }
    void SetDigitWidth(int32_t Value);
    int32_t DigitSpacing() const { return digitSpacing_; }
    void SetDigitSpace(int32_t Value);
    int32_t DigitWeight() const { return digitWeight_; }
    void SetDigitWeight(int32_t Value);
    int32_t DigitCornerSize() const { return digitCornerSize_; }
    void SetDigitCorner(int32_t Value);
    TColor GridColor() const { return gridColor_; }
    void SetGridColor(TColor Value);
    int32_t GridSize() const { return gridSize_; }
    void SetGridSize(int32_t Value);
    bool ShowGrid() const { return showGrid_; }
    void SetShowGrid(bool Value);

    // The width the caption takes: W per character, W div 2 for "." and ":", each followed
    // by the spacing, less one spacing.
    int CalcDisplayWidth() const;
    // The width Text would take as the caption.
    int TextWidth(const std::string& Text) const;
    // The lit segments of a character (bit n: segment n), 0 for one not in the table.
    static uint16_t FindScheme(char Character);

protected:
    void Paint(TCanvas& Canvas) override;
    void PaintDisplay(TCanvas& Canvas, const TRect& Rect);
    void PaintGrid(TCanvas& Canvas, const TRect& Rect);
    // Returns how far the next character starts.
    int PaintDigit(TCanvas& Canvas, char Character, int X, int Y);
    void PaintDigitRect(TCanvas& Canvas, const TRect& Rect, int Segment);

private:
    TADigitStyle digitStyle_ = dsRectangle;
    TColor digitColor_ = clBlack;
    int32_t digitHeight_ = 30;
    int32_t digitWidth_ = 16;
    int32_t digitSpacing_ = 6;
    int32_t digitWeight_ = 3;
    int32_t digitCornerSize_ = 2;
    TColor gridColor_ = clBlack;
    int32_t gridSize_ = 3;
    bool showGrid_ = false;
};
