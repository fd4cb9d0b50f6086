// The gallery's page of the menus and the tray: a form with a main menu, a pop-up menu opened
// beside it (a default item in bold, shortcuts, a disabled item, a radio group, a check mark)
// and a tray icon with the same menu. Prints "menu <window id>" once the pop-up menu shows.

#include <QMenu>
#include <QTimer>
#include <cstdio>

#include "Gallery.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

TMenuItem* Item(TComponent* Owner, TMenuItem& Parent, const std::string& Caption, TShortCut Key = scNone)
{
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    item->SetShortCut(Key);
    Parent.Add(item);
    return item;
}

class TMenusPage : public TForm {
public:
    explicit TMenusPage(TComponent* Owner) : TForm(Owner)
    {
        SetName("MenusPage");
        SetCaption("Gallery: menus");
        SetClientSize(330, 120);
        auto* menu = new TMainMenu(this);
        TMenuItem* file = Item(this, menu->Items(), "&File");
        Item(this, *file, "&Update now !", ShortCut('U', {ssCtrl}));
        Item(this, *file, "E&xit");
        TMenuItem* view = Item(this, menu->Items(), "&View");
        Item(this, *view, "&Toolbar")->SetChecked(true);
        Item(this, menu->Items(), "&Help");
        Place<TLabel>(this, this, "MenuLabel", 12, 16)->SetCaption("The tray icon's menu:");

        Popup = new TPopupMenu(this);
        Item(this, Popup->Items(), "&Open")->SetDefault(true);
        Item(this, Popup->Items(), "-");
        Item(this, Popup->Items(), "&Start Service");
        Item(this, Popup->Items(), "&Stop Service")->SetEnabled(false);
        Item(this, Popup->Items(), "-");
        Item(this, Popup->Items(), "&Update Now", ShortCut('U', {ssCtrl}));
        Item(this, Popup->Items(), "Adjust System Clock", ShortCut('A', {ssCtrl}))->SetEnabled(false);
        Item(this, Popup->Items(), "-");
        for (const char* language : {"English", "Deutsch"}) {
            TMenuItem* item = Item(this, Popup->Items(), language);
            item->SetRadioItem(true);
            item->SetChecked(std::string(language) == "Deutsch");
        }
        Item(this, Popup->Items(), "&Statusbar")->SetChecked(true);
        Item(this, Popup->Items(), "Hidden")->SetVisible(false);
        Item(this, Popup->Items(), "-");
        Item(this, Popup->Items(), "Exit");

        auto* tray = new TTrayIcon(this);
        tray->SetPopupMenu(Popup);
        tray->SetHint("Last update: 12.12.2026 23:05:00\nSNTP: <b>x</b>");
        tray->SetVisible(true);
    }

    TPopupMenu* Popup;
};

} // namespace

std::vector<TCustomForm*> MakeMenuPages(TGuiApplication& App)
{
    auto* page = App.CreateForm<TMenusPage>();
    page->SetBounds(1110, 420, page->Width(), page->Height());
    page->Show();
    // Once the windows are up, the pop-up menu opens below the page.
    QTimer::singleShot(1500, [page] {
        page->Popup->Popup(page->Left() + 20, page->Top() + page->Height() + 40);
        std::printf("menu %llu\n", static_cast<unsigned long long>(page->Popup->Menu()->winId()));
        std::fflush(stdout);
    });
    return {page};
}
