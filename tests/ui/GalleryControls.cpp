#include "Gallery.h"

#include <algorithm>

#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/StdCtrls.h"

namespace {

TLabel* Text(TCustomForm* Form, TWinControl* Parent, int Left, int Top, const std::string& Caption)
{
    auto* label = Place<TLabel>(Form, Parent, "", Left, Top);
    label->SetCaption(Caption);
    return label;
}

TForm* Page(TGuiApplication& App, const std::string& Caption, int Width, int Height)
{
    auto* form = App.CreateForm<TForm>();
    form->SetCaption(Caption);
    form->SetClientSize(Width, Height);
    return form;
}

// Fonts by name, size and style, font colours (the panel's lit and dark indicators, the bold
// navy names of a dialog), and colours that children take from their parents.
TForm* FontsAndColours(TGuiApplication& App)
{
    TForm* form = Page(App, "Gallery: fonts and colours", 470, 300);
    struct Sample {
        const char* Name;
        int Size;
        TFontStyles Style;
        TColor Color;
        const char* Caption;
    };
    const Sample samples[] = {
        {"DejaVu Sans", 8, {}, clWindowText, "DejaVu Sans 8, the default"},
        {"DejaVu Sans", 10, {fsItalic}, clWindowText, "DejaVu Sans 10 italic"},
        {"DejaVu Sans", 14, {fsBold}, clWindowText, "DejaVu Sans 14 bold"},
        {"MS Sans Serif", 8, {fsUnderline}, clBlue, "MS Sans Serif 8 underlined, blue"},
        {"Small Fonts", 6, {}, clWindowText, "Small Fonts 6: Local Time"},
        {"Fixedsys", 9, {fsBold}, clBlack, "Fixedsys bold: Sync (lit)"},
        {"Fixedsys", 9, {fsBold}, clGray, "Fixedsys bold: Error (off)"},
        {"DejaVu Sans", 8, {fsBold}, clNavy, "Name: ServerLabel (bold navy)"},
        {"DejaVu Sans", 8, {fsStrikeOut}, clMaroon, "struck out, maroon"},
    };
    int top = 8;
    for (const Sample& sample : samples) {
        TLabel* label = Text(form, form, 10, top, sample.Caption);
        label->Font().SetName(sample.Name);
        label->Font().SetSize(sample.Size);
        label->Font().SetStyle(sample.Style);
        label->Font().SetColor(sample.Color);
        top = label->Top() + label->Height() + 6;
    }

    auto* white = Place<TPanel>(form, form, "", 260, 8, 200, 130);
    white->SetColor(clWhite);
    white->SetBevelOuter(bvLowered);
    Text(form, white, 8, 6, "A white panel; these follow it:");
    auto* check = Place<TCheckBox>(form, white, "", 8, 26, 180, 20);
    check->SetCaption("check box (ParentColor)");
    auto* radio = Place<TRadioButton>(form, white, "", 8, 48, 180, 20);
    radio->SetCaption("radio button");
    radio->SetChecked(true);
    auto* yellow = Text(form, white, 8, 74, "a label of its own colour");
    yellow->SetColor(clYellow);
    auto* edit = Place<TEdit>(form, white, "", 8, 98, 180);
    edit->SetText("an edit in clInfoBk");
    edit->SetColor(clInfoBk);

    auto* bold = Place<TPanel>(form, form, "", 260, 148, 200, 90);
    bold->SetCaption("");
    bold->Font().SetStyle({fsBold});
    bold->Font().SetColor(clGreen);
    Text(form, bold, 8, 6, "A panel with a bold green font:");
    auto* inherited = Place<TCheckBox>(form, bold, "", 8, 26, 180, 20);
    inherited->SetCaption("ParentFont: bold green");
    auto* own = Place<TCheckBox>(form, bold, "", 8, 50, 180, 20);
    own->SetCaption("a font of its own");
    own->Font().SetColor(clRed);
    own->Font().SetStyle({fsItalic});
    return form;
}

// Aligned panels round a client-aligned memo, a label that grew with its translation pushing
// its edit, an auto-sized stack of displays with one hidden, and anchored buttons.
TForm* Layout(TGuiApplication& App)
{
    TForm* form = Page(App, "Gallery: layout", 470, 300);
    const auto panel = [&](TWinControl* Parent, TAlign Align, int Top, int Size, const std::string& Caption) {
        auto* p = Place<TPanel>(form, Parent, "", 0, Top, Size, Size);
        p->SetCaption(Caption);
        p->SetAlign(Align);
        return p;
    };
    panel(form, alTop, 0, 26, "alTop");
    panel(form, alBottom, 300, 26, "alBottom");
    panel(form, alLeft, 26, 60, "alLeft");
    TPanel* right = panel(form, alRight, 26, 230, "");
    auto* memo = Place<TMemo>(form, form, "", 0, 0);
    memo->SetAlign(alClient);
    memo->Lines().Add("alClient: the rest");

    TPanel* row = panel(right, alTop, 0, 24, "");
    row->SetBevelOuter(bvNone);
    auto* label = Text(form, row, 0, 0, "Zeitserver oder Adresse:");
    label->SetAlign(alLeft);
    auto* edit = Place<TEdit>(form, row, "", 0, 0);
    edit->SetAlign(alClient);
    edit->SetText("the edit follows the label");

    auto* stack = panel(right, alTop, 30, 10, "");
    stack->SetAutoSize(true);
    stack->SetBevelOuter(bvLowered);
    const char* names[] = {"Local (auto-sized stack)", "Server (hidden)", "Difference"};
    for (int i = 0; i < 3; ++i) {
        TPanel* display = panel(stack, alTop, 30 * i, 30, names[i]);
        display->SetColor(RGB(40, 60, 90));
        display->Font().SetColor(clWhite);
        display->SetVisible(i != 1);
    }
    auto* ok = Place<TButton>(form, right, "", 60, 150, 75, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    auto* cancel = Place<TButton>(form, right, "", 145, 150, 75, 25);
    cancel->SetCaption("Cancel");
    for (TButton* button : {ok, cancel})
        button->SetAnchors({akRight, akBottom});
    // Made at 470 x 300 and shown larger: the anchored buttons keep to the corner.
    form->SetClientSize(500, 320);
    return form;
}

// Pictures from the program's resources: an image at the corner, in the middle, stretched
// with and without its proportions; image-list pictures enabled and greyed; and bevels.
TForm* Pictures(TGuiApplication& App)
{
    TForm* form = Page(App, "Gallery: pictures and bevels", 470, 440);
    struct Shown {
        TRect Bounds;
        bool Center, Stretch, Proportional;
        const char* Caption;
    };
    const Shown shown[] = {{Bounds(8, 8, 210, 70), false, false, false, "as it is (in a larger image)"},
                           {Bounds(226, 8, 236, 80), true, false, false, "centred"},
                           {Bounds(8, 112, 120, 100), false, true, false, "stretched"},
                           {Bounds(140, 112, 160, 100), true, true, true, "stretched, proportional"}};
    for (const Shown& s : shown) {
        auto* image = Place<TImage>(form, form, "", s.Bounds.Left, s.Bounds.Top, s.Bounds.Width(), s.Bounds.Height());
        image->Picture().Bitmap().LoadFromResourceName("BANNER");
        image->SetCenter(s.Center);
        image->SetStretch(s.Stretch);
        image->SetProportional(s.Proportional);
        auto* frame = Place<TBevel>(form, form, "", s.Bounds.Left - 1, s.Bounds.Top - 1, s.Bounds.Width() + 2,
                                  s.Bounds.Height() + 2);
        frame->SetShape(bsFrame);
        Text(form, form, s.Bounds.Left, s.Bounds.Bottom + 3, s.Caption);
    }

    auto* images = new TImageList(form);
    images->ResourceLoad("HOSTS");
    TBitmap strip;
    strip.SetSize(images->Count() * 20, 40);
    for (int i = 0; i < images->Count(); ++i) {
        images->Draw(strip.Canvas(), i * 20, 0, i);
        images->Draw(strip.Canvas(), i * 20, 22, i, false);
    }
    auto* lists = Place<TImage>(form, form, "", 8, 240);
    lists->SetAutoSize(true);
    lists->Picture().Bitmap().Assign(strip);
    Text(form, form, 8 + strip.Width() + 8, 240, "image list, enabled");
    Text(form, form, 8 + strip.Width() + 8, 262, "and disabled (greyed)");

    const std::pair<TBevelShape, const char*> shapes[] = {{bsBox, "box"},          {bsFrame, "frame"},
                                                          {bsTopLine, "top line"}, {bsBottomLine, "bottom"},
                                                          {bsLeftLine, "left"},    {bsRightLine, "right"}};
    for (int style = 0; style < 2; ++style) {
        int x = 8;
        for (const auto& [shape, name] : shapes) {
            auto* bevel = Place<TBevel>(form, form, "", x, 296 + style * 72, 60, 40);
            bevel->SetShape(shape);
            bevel->SetStyle(style == 0 ? bsLowered : bsRaised);
            Text(form, form, x, 340 + style * 72, std::string(name) + (style == 0 ? " (lowered)" : " (raised)"))
                ->Font()
                .SetSize(6);
            x += 76;
        }
    }
    return form;
}

} // namespace

std::vector<TCustomForm*> MakeControlPages(TGuiApplication& App)
{
    const std::vector<TCustomForm*> pages = {FontsAndColours(App), Layout(App), Pictures(App)};
    // In columns from the right of the forms' pages on, none over another.
    int x = 1500, y = 10, column = 0;
    for (TCustomForm* page : pages) {
        if (y + page->Height() > 1750) {
            x += column + 20;
            y = 10;
            column = 0;
        }
        page->SetBounds(x, y, page->Width(), page->Height());
        y += page->Height() + 60;
        column = std::max(column, page->Width());
    }
    return pages;
}
