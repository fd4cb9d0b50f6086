// A program of forms for the tests under X (FormsOnXTest.cpp):
//   ui-forms-probe tray      the main form "Probe tray" hidden into the tray, whose menu has
//                            "Open" (the default item) and "Exit"
//   ui-forms-probe modal     the main form "Probe owner" with a button, and a modal dialog
//                            "Probe dialog" beside it
//   ui-forms-probe modal-single  the same with a modal form of a single border ("Probe dialog",
//                            as the programs' dialogs are) over the owner's lower half
//   ui-forms-probe skinned   the skinned main form "Probe skinned", 428 x 300 at 100, 100
//   ui-forms-probe buttons   prints the texts of a message box's Yes, No and Cancel, "|" between
//                            them, and ends
// It says "ready" once its windows (or its tray icon) are up, "popup" when the tray's menu
// opens, "shown" when the tray opens the form, "owner clicked" for each click on the owner's
// button and "closed <result>" when the dialog closes.

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <string>

#include "support/WhenShown.h"
#include "ui/SkinnedForm.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

void Say(const std::string& Text)
{
    std::printf("%s\n", Text.c_str());
    std::fflush(stdout);
}

class TTrayForm : public TForm {
public:
    explicit TTrayForm(TComponent* Owner) : TForm(Owner)
    {
        SetCaption("Probe tray");
        SetBounds(100, 100, 300, 150);
        auto* menu = new TPopupMenu(this);
        menu->OnPopup = [](TObject*) { Say("popup"); };
        auto* open = new TMenuItem(this);
        open->SetCaption("&Open");
        open->SetDefault(true);
        open->OnClick = [this](TObject*) {
            Tray->ShowForm(this);
            Say("shown");
        };
        menu->Items().Add(open);
        auto* exit = new TMenuItem(this);
        exit->SetCaption("Exit");
        exit->OnClick = [this](TObject*) { Close(); };
        menu->Items().Add(exit);
        Tray = new TTrayIcon(this);
        Tray->SetPopupMenu(menu);
        Tray->SetHint("Probe tray\nSecond line");
    }
    TTrayIcon* Tray;
};

class TOwnerForm : public TForm {
public:
    explicit TOwnerForm(TComponent* Owner) : TForm(Owner)
    {
        SetCaption("Probe owner");
        SetBounds(50, 50, 300, 200);
        auto* button = new TButton(this);
        button->SetParent(this);
        button->SetBounds(20, 20, 100, 30);
        button->SetCaption("Owner");
        button->OnClick = [](TObject*) { Say("owner clicked"); };
    }
};

class TDialogForm : public TForm {
public:
    TDialogForm(TComponent* Owner, TFormBorderStyle Border) : TForm(Owner)
    {
        SetCaption("Probe dialog");
        SetBorderStyle(Border);
        if (Border == bsDialog)
            SetBounds(450, 50, 250, 120);
        else
            SetBounds(75, 150, 250, 120);
        auto* cancel = new TButton(this);
        cancel->SetParent(this);
        cancel->SetBounds(150, 80, 75, 25);
        cancel->SetCaption("Cancel");
        cancel->ModalResult = mrCancel;
        cancel->Cancel = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    TGuiApplication app(nullptr, argc, argv);
    if (mode == "tray") {
        auto* form = app.CreateForm<TTrayForm>();
        app.ShowMainForm = false;
        // The tray may come up just after this program: it is given 10 s.
        auto* wait = new QTimer(QCoreApplication::instance());
        QObject::connect(wait, &QTimer::timeout, [form, wait, tries = 500]() mutable {
            if (!TTrayIcon::Available() && --tries > 0)
                return;
            wait->stop();
            form->Tray->HideForm(form);
            Say(TTrayIcon::Available() ? "tray" : "no tray");
            Say("ready");
        });
        wait->start(20);
    } else if (mode == "modal" || mode == "modal-single") {
        auto* owner = app.CreateForm<TOwnerForm>();
        auto* dialog = NewForm<TDialogForm>(owner, mode == "modal" ? bsDialog : bsSingle);
        owner->Show();
        QTimer::singleShot(0, [dialog] { Say("closed " + std::to_string(dialog->ShowModal())); });
        SayReadyWhenShown({owner, dialog});
    } else if (mode == "buttons") {
        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        Say(box.button(QMessageBox::Yes)->text().toStdString() + "|" + box.button(QMessageBox::No)->text().toStdString() +
            "|" + box.button(QMessageBox::Cancel)->text().toStdString());
        return 0;
    } else if (mode == "skinned") {
        auto* form = app.CreateForm<TSkinnedForm>();
        form->SetCaption("Probe skinned");
        form->SetBounds(100, 100, 428, 300);
        form->Show();
        SayReadyWhenShown({form});
    } else {
        return 2;
    }
    app.Run();
    return 0;
}
