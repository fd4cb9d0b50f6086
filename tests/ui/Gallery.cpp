// The gallery of the interface components for screenshots (scripts/screenshot): the standard
// controls, the same form translated from a language file, segment displays of every style,
// and the pages of Gallery.h. Prints "ready" once every window is shown.
//
//   ui-gallery [language file]     the gallery, the second controls form translated
//   ui-gallery --components        the page of the spin buttons and lamps alone

#include <string>
#include <vector>

#include "components/Adigitaldisplay.h"
#include "components/Aled.h"
#include "components/Asimplelanguage.h"
#include "components/Aspinedit.h"
#include "components/Aversioninfolabel.h"
#include "Gallery.h"
#include "support/WhenShown.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// A form of standard controls, built entirely in its constructor. main makes two of them with the
// same caption and gives only the second a language file through Language, the one member it
// reaches into.
class TControlsForm : public TForm {
public:
    // Builds the menu, the inputs, a group of radio buttons, a combo box, lists, a page control
    // holding a list view, a panel, a spin edit, a version label, buttons and a status bar in that
    // order, and creates Language last. Every control is owned by this form, and the parent
    // argument of Place decides where it sits.
    TControlsForm(TComponent* Owner, const std::string& Caption) : TForm(Owner)
    {
        SetName("ControlsForm");
        SetCaption(Caption);
        // The lowest placed control, the memo, ends at 290 + 60 = 350, inside the 390-high client
        // area.
        SetClientSize(470, 390);
        auto* menu = new TMainMenu(this);
        menu->SetName("MainMenu");
        // Each pass makes a top-level item and one child under it. The child's name is the
        // parent's plus "Item", and its caption is picked by comparing the name, so FileMenu gets
        // Exit and HelpMenu gets About. The items are owned by the form, not the menu.
        for (const auto& [name, caption] : {std::pair{"FileMenu", "&File"}, std::pair{"HelpMenu", "&Help"}}) {
            auto* item = new TMenuItem(this);
            item->SetName(name);
            item->SetCaption(caption);
            menu->Items().Add(item);
            auto* sub = new TMenuItem(this);
            sub->SetName(std::string(name) + "Item");
            sub->SetCaption(std::string(name) == "FileMenu" ? "E&xit" : "&About");
            item->Add(sub);
        }
        // Place returns the typed control, so a setter can be chained. Leaving out width and
        // height keeps the control's own size.
        Place<TLabel>(this, this, "ServerLabel", 10, 12)->SetCaption("&Server:");
        Place<TEdit>(this, this, "ServerEdit", 80, 8, 150)->SetText("pool.example");
        Place<TLabel>(this, this, "PasswordLabel", 10, 42)->SetCaption("&Password:");
        auto* password = Place<TEdit>(this, this, "PasswordEdit", 80, 38, 150);
        password->SetPasswordChar('*');
        password->SetText("secret");
        auto* adjust = Place<TCheckBox>(this, this, "AdjustCheck", 10, 70, 220);
        adjust->SetCaption("&Adjust the clock");
        adjust->SetChecked(true);
        // The group box is the parent of the two radio buttons that follow, so their positions 10,
        // 22 and 10, 46 count from the group's corner.
        auto* group = Place<TGroupBox>(this, this, "ProtocolGroup", 10, 95, 220, 75);
        group->SetCaption("Protocol");
        auto* sntp = Place<TRadioButton>(this, group, "SntpRadio", 10, 22);
        sntp->SetCaption("SNTP");
        sntp->SetChecked(true);
        Place<TRadioButton>(this, group, "TimeRadio", 10, 46)->SetCaption("Time");
        auto* combo = Place<TComboBox>(this, this, "UnitCombo", 10, 180, 220);
        for (const char* unit : {"Milliseconds", "Seconds", "Minutes"})
            combo->Items().Add(unit);
        // The style is set after the three items are added, and index 1 then selects "Seconds".
        combo->SetStyle(csDropDownList);
        combo->SetItemIndex(1);
        auto* hosts = Place<TListBox>(this, this, "HostList", 10, 210, 220, 70);
        for (const char* host : {"ntp1.example", "ntp2.example", "time.example"})
            hosts->Items().Add(host);
        auto* memo = Place<TMemo>(this, this, "NotesMemo", 10, 290, 220, 60);
        memo->Lines().Add("A memo of");
        memo->Lines().Add("two lines");
        auto* pages = Place<TPageControl>(this, this, "Pages", 240, 8, 220, 160);
        // The sheets join the page control through SetPageControl. The list view is placed on the
        // sheet that is active once both exist.
        for (const char* name : {"ServersSheet", "LogSheet"}) {
            auto* sheet = new TTabSheet(this);
            sheet->SetName(name);
            sheet->SetPageControl(pages);
            sheet->SetCaption(std::string(name) == "ServersSheet" ? "Servers" : "Log");
        }
        auto* view = Place<TListView>(this, pages->ActivePage(), "ServerView", 4, 4, 205, 120);
        view->Columns().Add()->SetCaption("Server");
        view->Columns().Add()->SetCaption("Offset");
        // Column 0 is the Server column, widened to 120 once both columns exist.
        view->Columns().Items(0)->SetWidth(120);
        // Each row's caption is the server, and its offset goes into the first sub-item to fill
        // the second column.
        for (const auto& [server, offset] : {std::pair{"ntp1.example", "+0.012"}, std::pair{"ntp2.example", "-0.003"}}) {
            TListItem* item = view->Items().Add();
            item->SetCaption(server);
            item->SubItems().Add(offset);
        }
        Place<TPanel>(this, this, "InfoPanel", 240, 180, 220, 60)->SetCaption("&Panel caption");
        auto* spin = Place<TASpinEdit>(this, this, "IntervalSpin", 240, 255, 100);
        spin->Digits = 0;
        spin->SetValue(15);
        Place<TAVersionInfoLabel>(this, this, "VersionLabel", 350, 259)->SetType(vitFileVersion);
        Place<TButton>(this, this, "OkButton", 300, 325)->SetCaption("&OK");
        Place<TButton>(this, this, "CancelButton", 385, 325)->SetCaption("Cancel");
        // Made without Place because it gets no bounds here, so its parent is set by hand. The
        // simple panel shows the single text "Ready".
        auto* status = new TStatusBar(this);
        status->SetName("StatusBar");
        status->SetParent(this);
        status->SetSimplePanel(true);
        status->SetSimpleText("Ready");
        Language = new TASimpleLanguage(this);
        Language->SetName("Language");
    }

    // Created and owned by the form. main gives a file name only to the second form's component.
    TASimpleLanguage* Language;
};

// A form of segment displays, built in its constructor from a table of six rows, then a dark panel
// holding two displays and a glowing lamp, a column of lamps, and a turned lamp.
class TDisplayForm : public TForm {
public:
    explicit TDisplayForm(TComponent* Owner) : TForm(Owner)
    {
        SetName("DisplayForm");
        SetCaption("Gallery: segment displays");
        SetClientSize(720, 370);
        // One display's caption, digit style, grid flag and alignment. The table covers the three
        // styles, grid on and off, and the three alignments.
        struct Row {
            const char* Caption;
            TADigitStyle Style;
            bool Grid;
            TAlignment Alignment;
        };
        const Row rows[] = {
            {"88:88:88", dsRectangle, false, taLeftJustify}, {"12:34:56", dsRound, true, taCenter},
            {"+0.123", dsPolygon, false, taRightJustify},    {"0123456789:.-+*", dsPolygon, false, taLeftJustify},
            {"ABCDEFGHIJKLM", dsPolygon, false, taLeftJustify}, {"NOPQRSTUVWXYZ", dsRectangle, true, taLeftJustify},
        };
        // Displays are 50 high and top moves on by 54, leaving 4-pixel gaps. After six rows top is
        // 5 + 6 * 54 = 329, where the panel starts.
        int top = 5;
        for (const Row& row : rows) {
            auto* display = Place<TADigitalDisplay>(this, this, "", 5, top, 610, 50);
            display->SetCaption(row.Caption);
            display->SetDigitStyle(row.Style);
            display->SetShowGrid(row.Grid);
            display->SetGridColor(RGB(200, 190, 150));
            display->SetAlignment(row.Alignment);
            top += 54;
        }
        // As the panel shows them: small polygon digits in its colour on a dark panel.
        auto* panel = Place<TPanel>(this, this, "", 5, top, 610, 0);
        panel->SetColor(RGB(40, 60, 90));
        panel->SetBevelOuter(bvLowered);
        // The panel is placed with height 0 and only sized here, to 370 - 329 - 5 = 36, so it
        // fills the client area down to a 5-pixel margin.
        panel->SetBounds(5, top, 610, 370 - top - 5);
        // The displays are children of the panel, so their positions count from its corner, and
        // they are made transparent over its colour.
        auto* time = Place<TADigitalDisplay>(this, panel, "", 10, 2, 161, 26);
        time->SetTransparent(true);
        time->SetDigitStyle(dsPolygon);
        time->SetDigitHeight(24);
        time->SetDigitWidth(12);
        time->SetDigitSpace(3);
        time->SetDigitWeight(2);
        time->SetDigitCorner(1);
        time->SetDigitColor(14744572);
        time->SetAlignment(taRightJustify);
        time->SetCaption("12.12.2026");
        auto* unit = Place<TADigitalDisplay>(this, panel, "", 200, 2, 300, 26);
        unit->SetTransparent(true);
        unit->SetDigitStyle(dsPolygon);
        unit->SetDigitHeight(24);
        unit->SetDigitWidth(12);
        unit->SetDigitSpace(3);
        unit->SetDigitWeight(2);
        unit->SetDigitCorner(1);
        unit->SetDigitColor(14744572);
        unit->SetCaption("23:05:00 SEC.");
        // Lamps of every shape, on, then off, sunken and raised, one turned by 45 degrees.
        const TALedClass shapes[] = {ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium};
        // Six shapes times two states give 12 lamps in columns at 625 and 670, rows 50 apart. on =
        // 1 gives a sunken, lit lamp, and odd rows are green. Row 3, the half circle, sits at y
        // 158 in green.
        for (int i = 0; i < 6; ++i) {
            for (int on = 0; on < 2; ++on) {
                auto* led = Place<TALed>(this, this, "", 625 + on * 45, 8 + i * 50);
                led->SetLedClass(shapes[i]);
                led->SetLedWidth(30);
                led->SetLedHeight(24);
                led->SetGap(1);
                led->SetOuterBorderStyle(on ? iablsDown : iablsUp);
                led->SetLedPlasticColor(i % 2 ? RGB(0, 200, 0) : clRed);
                led->SetLedOn(on == 1);
            }
        }
        // A lamp on the dark panel, at x 540 of the panel, with its Galo size, intensity and
        // switch set before it is turned on.
        auto* glowing = Place<TALed>(this, panel, "", 540, 8);
        glowing->SetLedClass(ialcRound);
        glowing->SetLedWidth(14);
        glowing->SetLedHeight(14);
        glowing->SetLedPlasticColor(RGB(0, 220, 0));
        glowing->SetGaloSize(12);
        glowing->SetGaloIntensity(8);
        glowing->SetGaloON(true);
        glowing->SetLedOn(true);
        // SetAngle takes 450 for the 45 degrees named above, so the angle counts tenths of a
        // degree. This lamp keeps the default class.
        auto* turned = Place<TALed>(this, this, "", 650, 310);
        turned->SetLedWidth(30);
        turned->SetLedHeight(12);
        turned->SetAngle(450);
        turned->SetLedOn(true);
    }
};

} // namespace

// "--components" is tested before any other use of argv[1], so that mode shows only the component
// page and returns when the loop ends. Otherwise an argument is read as a language file.
int main(int argc, char** argv)
{
    TGuiApplication app(nullptr, argc, argv);
    app.SetTitle("Gallery");
    if (argc > 1 && std::string(argv[1]) == "--components") {
        TCustomForm* page = MakeComponentPage(app);
        page->Show();
        SayReadyWhenShown(std::vector<TCustomForm*>{page});
        app.Run();
        return 0;
    }
    // The two controls forms share a caption, and only the second one gets the language file
    // below.
    auto* english = app.CreateForm<TControlsForm>("Gallery: controls");
    auto* translated = app.CreateForm<TControlsForm>("Gallery: controls");
    auto* displays = app.CreateForm<TDisplayForm>();
    // Reaching here with an argument means it was not "--components".
    if (argc > 1)
        translated->Language->SetFileName(argv[1]); // a language file for the second form
    // The first form goes at 10, 10. The second goes to its right with a 20-pixel gap, at x = 30
    // plus the first form's width. The displays go under the first form with a 60-pixel gap.
    english->SetBounds(10, 10, english->Width(), english->Height());
    translated->SetBounds(10 + english->Width() + 20, 10, translated->Width(), translated->Height());
    displays->SetBounds(10, 10 + english->Height() + 60, displays->Width(), displays->Height());
    // Every window that "ready" must wait for is collected here. The first three are shown at
    // once.
    std::vector<TCustomForm*> forms = {english, translated, displays};
    for (TCustomForm* form : forms)
        form->Show();
    // The forms from MakeFormPages and MakeMenuPages are only added to the list, with no Show call
    // here. The control pages, which MakeControlPages leaves hidden, are shown in the next loop.
    for (auto* make : {MakeFormPages, MakeMenuPages})
        for (TCustomForm* form : make(app))
            forms.push_back(form);
    for (TCustomForm* form : MakeControlPages(app)) {
        form->Show();
        forms.push_back(form);
    }
    // Called once the list is complete and before Run, so the message waits for every window
    // collected.
    SayReadyWhenShown(forms);
    app.Run();
    return 0;
}
