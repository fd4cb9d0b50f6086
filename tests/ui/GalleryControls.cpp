/*
 * Builds five gallery forms of controls (fonts and colours, layout, pictures and bevels, list
 * views, and bars with pages), and MakeControlPages lays them out in rows below the other windows
 * and returns them without showing them. Each builder gets its form from Page, fills it through
 * Place and Text, and returns it. No state is shared between them. The only code that runs later
 * is the list views' draw handlers and the status bar's resize handler, which capture what they
 * need. Pictures come from the program's resources by the names "BANNER", "HOSTS" and "TOOLBAR".
 */
#include "Gallery.h"

#include <algorithm>

#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/StdCtrls.h"

namespace {

// Makes a label at its default size. Parent can differ from the owning form (a panel, a sheet, a
// header), so the position counts from that parent's corner.
TLabel* Text(TCustomForm* Form, TWinControl* Parent, int Left, int Top, const std::string& Caption)
{
    auto* label = Place<TLabel>(Form, Parent, "", Left, Top);
    label->SetCaption(Caption);
    return label;
}

// The form comes from App.CreateForm, gets only a caption and a client size, and is not shown
// here; MakeControlPages places it and main shows it.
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
    // One label's font: name, size, style set and colour, with a caption that names them.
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
    // Each label goes 6 pixels below the previous one, using that label's Top and Height read
    // after its font is set rather than a fixed step, so a 14-point row pushes the next one
    // further down than an 8-point row.
    int top = 8;
    for (const Sample& sample : samples) {
        TLabel* label = Text(form, form, 10, top, sample.Caption);
        label->Font().SetName(sample.Name);
        label->Font().SetSize(sample.Size);
        label->Font().SetStyle(sample.Style);
        label->Font().SetColor(sample.Color);
        top = label->Top() + label->Height() + 6;
    }

    // The check box and radio button on this panel get no colour of their own, while the label and
    // the edit each set one, so both cases sit on the same white background.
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

    // The font is set on the panel only. The first check box sets nothing and the second overrides
    // colour and style, so the two can be compared.
    auto* bold = Place<TPanel>(form, form, "", 260, 148, 200, 90);
    // Emptied so that only the children's text shows on the panel.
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
    // Size goes into both width and height, and the alignment then decides which of the two the
    // panel keeps. Top only matters for children stacked with alTop, where it gives their order.
    const auto panel = [&](TWinControl* Parent, TAlign Align, int Top, int Size, const std::string& Caption) {
        auto* p = Place<TPanel>(form, Parent, "", 0, Top, Size, Size);
        p->SetCaption(Caption);
        p->SetAlign(Align);
        return p;
    };
    // The four edge panels are made before the alClient memo, so the memo takes whatever space is
    // left between them. The right panel keeps 230 pixels of width for the controls below.
    panel(form, alTop, 0, 26, "alTop");
    panel(form, alBottom, 300, 26, "alBottom");
    panel(form, alLeft, 26, 60, "alLeft");
    TPanel* right = panel(form, alRight, 26, 230, "");
    auto* memo = Place<TMemo>(form, form, "", 0, 0);
    memo->SetAlign(alClient);
    memo->Lines().Add("alClient: the rest");

    // A borderless row on top of the right panel. Its label is aligned left and its edit fills the
    // rest, so a longer caption narrows the edit instead of overlapping it.
    TPanel* row = panel(right, alTop, 0, 24, "");
    row->SetBevelOuter(bvNone);
    auto* label = Text(form, row, 0, 0, "Zeitserver oder Adresse:");
    label->SetAlign(alLeft);
    auto* edit = Place<TEdit>(form, row, "", 0, 0);
    edit->SetAlign(alClient);
    edit->SetText("the edit follows the label");

    // Starts 10 high with AutoSize on. The three 30-high displays are stacked inside at tops 0, 30
    // and 60, and the middle one is hidden, so the height comes from the two that stay visible.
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
    // The buttons sit at 150 on the right panel. Their anchors are set after placing, so the
    // distances they keep are the ones measured from these bounds.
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
    // Four ways of showing the same resource picture: plain, centred, stretched, and stretched
    // with centring and proportions kept.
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
        // The frame is one pixel larger on every side than the image. For the first image at 8, 8
        // it starts at 7, 7, so it surrounds the picture without covering it. The caption goes 3
        // pixels below the image's bottom.
        auto* frame = Place<TBevel>(form, form, "", s.Bounds.Left - 1, s.Bounds.Top - 1, s.Bounds.Width() + 2,
                                  s.Bounds.Height() + 2);
        frame->SetShape(bsFrame);
        Text(form, form, s.Bounds.Left, s.Bounds.Bottom + 3, s.Caption);
    }

    // Each picture of the list gets a 20-pixel column in a 40-high strip: drawn enabled at row 0,
    // and with the extra false argument at row 22. With 9 pictures the strip is 180 wide, and the
    // labels start at 8 + 180 + 8 = 196.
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
    // Two rows of the six bevel shapes, 76 apart, lowered at 296 and raised at 368, each with a
    // size 6 caption 44 pixels below its top. The last bevel starts at 8 + 5 * 76 = 388 and ends
    // at 448, inside the 470-wide form.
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

// One server row. Code indexes protocols and chooses the row's picture through Picture.
struct THost {
    const char* Name;
    const char* Description;
    int Code;
    const char* Country;
    const char* State;
};

// Indexed by a host's Code, 0 to 5; Code 3, for example, gives "Daytime TCP".
const char* const protocols[] = {"SNTP", "Time TCP", "Time UDP", "Daytime TCP", "Daytime UDP", "NIST"};

// A host's picture by its protocol: 2 SNTP, 3 Time, 4 Daytime, 5 NIST.
int Picture(int Code) { return Code == 0 ? 2 : Code <= 2 ? 3 : Code <= 4 ? 4 : 5; }

// Colours each row's background by its index: even indexes get a fixed colour and odd ones
// clWindow. The handler sets only the brush and leaves drawing to the list view.
void Stripes(TListView* View)
{
    View->OnCustomDrawItem = [](TListView* Sender, TListItem* Item, TCustomDrawState, bool&) {
        Sender->Canvas().Brush.Color = Item->Index() % 2 == 0 ? 0xF8F8F8 : clWindow;
    };
}

// The server list: sorted by name (the header's picture says which way), striped, two rows
// selected; and a test list whose last column is red for failed hosts and navy otherwise.
TForm* ListViews(TGuiApplication& App)
{
    TForm* form = Page(App, "Gallery: list view", 560, 400);
    auto* images = new TImageList(form);
    images->ResourceLoad("HOSTS");
    auto* hosts = Place<TListView>(form, form, "HostList", 8, 8, 544, 200);
    hosts->SetSmallImages(images);
    hosts->SetMultiSelect(true);
    hosts->SetRowSelect(true);
    hosts->SetHideSelection(false);
    const std::pair<const char*, int> columns[] = {
        {"Name", 150}, {"Description", 150}, {"Protocol", 90}, {"Country", 70}, {"State", 60}};
    for (const auto& [caption, width] : columns) {
        TListColumn* column = hosts->Columns().Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    // The Name column's header gets picture 0 of the list.
    hosts->Columns().Items(0)->SetImageIndex(0);
    const THost list[] = {
        {"time.example.org", "Example time service", 0, "DE", "Berlin"},
        {"ntp1.example.net", "Stratum 1; GPS", 0, "US", "CA"},
        {"daytime.example.com", "Daytime text", 3, "FR", ""},
        {"tick.example.edu", "University clock", 1, "CH", "ZH"},
        {"nist.example.gov", "NIST format", 5, "US", "CO"},
        {"udp.example.org", "Time over UDP", 2, "NL", ""},
        {"zeit.example.de", "A description that is far too long for its column", 4, "AT", "Wien"},
    };
    // The items are added between BeginUpdate and EndUpdate so the list view takes them in as one
    // batch.
    hosts->Items().BeginUpdate();
    for (const THost& host : list) {
        TListItem* item = hosts->Items().Add();
        item->SetCaption(host.Name);
        // Sub-items follow the column order after Name. For the daytime host, Code 3 gives
        // "Daytime TCP" and Picture(3) gives 4, since 3 is above 2 but not above 4.
        for (const char* text : {host.Description, protocols[host.Code], host.Country, host.State})
            item->SubItems().Add(text);
        item->SetImageIndex(Picture(host.Code));
        // The code is kept in the pointer-sized Data field as an integer cast through intptr_t, so
        // nothing is allocated for it.
        item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(host.Code));
    }
    hosts->Items().EndUpdate();
    // Sorting comes after every item is added. The selections below are made afterwards, so
    // indexes 1 and 3 pick the second and fourth rows in sorted order, as the note at the bottom
    // says.
    hosts->SetSortType(stText);
    Stripes(hosts);
    hosts->Items().Items(1)->SetSelected(true);
    hosts->Items().Items(3)->SetSelected(true);

    auto* tests = Place<TListView>(form, form, "TestList", 8, 220, 544, 140);
    tests->SetSmallImages(images);
    tests->SetRowSelect(true);
    const std::pair<const char*, int> testColumns[] = {{"Hostname", 160}, {"Protocol", 90}, {"Status", 200}, {"Response", 80}};
    for (const auto& [caption, width] : testColumns) {
        TListColumn* column = tests->Columns().Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    // A test row. Picture is given directly rather than derived from Code, and picture 8 is what
    // the sub-item handler below treats as a failed host.
    struct TResult {
        const char* Host;
        int Code, Picture;
        const char* Status;
        const char* Response;
    };
    const TResult results[] = {
        {"time.example.org", 0, 7, "Time received: 2026-12-12 23:05:00", "0,045 sec."},
        {"daytime.example.com", 3, 8, "Error: No answer from host !", "Failed !"},
        {"tick.example.edu", 1, 6, "Connecting...", ""},
        {"nist.example.gov", 5, 7, "Time received: 2026-12-12 23:05:01", "1,234 sec."},
    };
    for (const TResult& result : results) {
        TListItem* item = tests->Items().Add();
        item->SetCaption(result.Host);
        for (const char* text : {protocols[result.Code], result.Status, result.Response})
            item->SubItems().Add(text);
        item->SetImageIndex(result.Picture);
    }
    Stripes(tests);
    // SubItem counts the columns with the host name as 0, so 3 is Response. Only that column
    // changes colour: red for the row with picture 8 (the daytime host) and navy for the others.
    // Every other column keeps clWindowText.
    tests->OnCustomDrawSubItem = [](TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState, bool&) {
        Sender->Canvas().Font.SetColor(SubItem != 3 ? clWindowText : Item->ImageIndex() == 8 ? clRed : clNavy);
    };
    Text(form, form, 8, 370, "Sorted by name (the header's arrow), striped, rows 2 and 4 selected (grey: no focus).");
    return form;
}

// A tool bar of image buttons (one disabled, a divider), tabs of a fixed width, pages without
// tabs, a status bar with three panels and a progress bar in the second, the time picker and
// link labels.
TForm* PagesAndBars(TGuiApplication& App)
{
    TForm* form = Page(App, "Gallery: pages and bars", 560, 380);
    auto* images = new TImageList(form);
    images->ResourceLoad("TOOLBAR");
    auto* bar = Place<TToolBar>(form, form, "ToolBar", 0, 0);
    bar->SetImages(images);
    bar->SetShowCaptions(true);
    const std::pair<const char*, TToolButtonStyle> buttons[] = {
        {"Update", tbsButton}, {"", tbsDivider}, {"Start", tbsButton}, {"Stop", tbsButton}, {"", tbsDivider},
        {"Settings", tbsCheck}};
    // Advances only for real buttons, so Update, Start, Stop and Settings get pictures 0, 1, 2 and
    // 3, and the dividers take none.
    int picture = 0;
    for (const auto& [caption, style] : buttons) {
        auto* button = new TToolButton(form);
        button->SetParent(bar);
        button->SetStyle(style);
        button->SetCaption(caption);
        if (style != tbsDivider)
            button->SetImageIndex(picture++);
        // The hint has two parts split by "|". For Start it is "Start|Start the service".
        button->SetHint(std::string(caption) + "|" + caption + " the service");
        // Only Update is disabled. Settings, the one check-style button, starts pressed.
        button->SetEnabled(std::string(caption) != "Update");
        if (std::string(caption) == "Settings")
            button->SetDown(true);
    }
    // AutoSize is switched on after the buttons exist, and both page controls below take their top
    // from the bar's resulting height plus 8.
    bar->SetAutoSize(true);

    auto* pages = Place<TPageControl>(form, form, "Pages", 8, bar->Height() + 8, 320, 200);
    pages->SetTabWidth(100);
    // Each of the three sheets gets a label naming it. The pickers and links below go on the first
    // sheet, Pages(0).
    for (const char* caption : {"Server List", "Test Results", "&Options"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        Text(form, sheet, 8, 8, std::string("The page \"") + caption + "\"");
    }
    auto* time = Place<TDateTimePicker>(form, pages->Pages(0), "ScheduleDailyEdit", 8, 40, 80);
    time->SetKind(dtkTime);
    time->SetFormat("HH:mm");
    // EncodeTime with 12, 0, 0, 0 is noon, shown through the "HH:mm" format.
    time->SetTime(EncodeTime(12, 0, 0, 0));
    Text(form, pages->Pages(0), 96, 44, "a time picker, \"HH:mm\"");
    auto* date = Place<TDateTimePicker>(form, pages->Pages(0), "DateEdit", 8, 72, 110);
    date->SetFormat("dd.MM.yyyy");
    date->SetDate(EncodeDate(2026, 12, 12));
    Text(form, pages->Pages(0), 126, 76, "and a date");
    auto* link = Place<TLinkLabel>(form, pages->Pages(0), "WebLink", 8, 110);
    link->SetCaption("https://tikkora.example/");
    link->URL = "https://tikkora.example/";
    auto* mail = Place<TLinkLabel>(form, pages->Pages(0), "MailLink", 8, 130);
    mail->SetCaption("support@tikkora.example");
    mail->URL = "mailto:support@tikkora.example";

    // Two sheets with their tabs hidden. On each, a white 44-high header and then a 2-high line
    // are aligned to the top in that order, so the line sits under the header. Page index 1 makes
    // "Network Connection" the page shown.
    auto* wizard = Place<TPageControl>(form, form, "Wizard", 336, bar->Height() + 8, 216, 200);
    for (int i = 0; i < 2; ++i) {
        auto* sheet = new TTabSheet(form);
        sheet->SetPageControl(wizard);
        sheet->SetTabVisible(false);
        auto* header = Place<TPanel>(form, sheet, "", 0, 0, 216, 44);
        header->SetBevelOuter(bvNone);
        header->SetColor(clWhite);
        header->SetAlign(alTop);
        Text(form, header, 8, 6, i == 0 ? "Welcome" : "Network Connection")->Font().SetStyle({fsBold});
        Text(form, header, 8, 24, "A wizard page: no tabs, no frame");
        auto* line = Place<TBevel>(form, sheet, "", 0, 44, 216, 2);
        line->SetShape(bsTopLine);
        line->SetAlign(alTop);
        auto* lan = Place<TRadioButton>(form, sheet, "", 12, 60, 210, 20);
        lan->SetCaption("Use local area network (LAN)");
        lan->SetChecked(true);
        Place<TRadioButton>(form, sheet, "", 12, 84, 210, 20)->SetCaption("Use dial up network");
    }
    wizard->SetActivePageIndex(1);

    auto* status = new TStatusBar(form);
    status->SetParent(form);
    // The three panels are 300, 158 and 30 wide. The empty second one is where the progress bar
    // goes.
    const std::pair<const char*, int> panels[] = {{"  3 Server Addresses failed !", 300}, {"", 158}, {"", 30}};
    for (const auto& [text, width] : panels) {
        TStatusPanel& panel = status->AddPanel();
        panel.SetText(text);
        panel.SetWidth(width);
    }
    // The progress bar is a child of the status bar but gets no bounds here. Only the resize
    // handler places it, inside panel 1's rectangle shrunk by one pixel on every side.
    auto* progress = new TProgressBar(form);
    progress->SetParent(status);
    progress->SetPosition(60);
    status->OnResize = [status, progress](TObject*) {
        const TRect r = status->PanelRect(1);
        progress->SetBounds(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2);
    };
    return form;
}

} // namespace

// Builds the five pages in a fixed order and places them left to right in rows, then returns them
// hidden.
std::vector<TCustomForm*> MakeControlPages(TGuiApplication& App)
{
    const std::vector<TCustomForm*> pages = {FontsAndColours(App), Layout(App), Pictures(App), ListViews(App),
                                             PagesAndBars(App)};
    // In rows below the other pages, none over another.
    int x = 10, y = 960, row = 0;
    for (TCustomForm* page : pages) {
        if (x + page->Width() > 2590) {
            x = 10;
            y += row + 60;
            row = 0;
        }
        page->SetBounds(x, y, page->Width(), page->Height());
        x += page->Width() + 20;
        row = std::max(row, page->Height());
    }
    return pages;
}
