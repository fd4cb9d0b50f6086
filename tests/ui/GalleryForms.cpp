// The gallery's pages of the forms: a modal dialog as the programs' settings dialogs are made
// (dialog border with the help button, white, OK for Enter and Cancel for Esc), a message box
// over it whose text holds markup that shows as it stands, and a skinned window with its own
// caption bar, a menu bar, a display panel and a status bar.

#include <QApplication>
#include <QTimer>

#include "Gallery.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/SkinnedForm.h"
#include "ui/StdCtrls.h"

namespace {

class TDialogPage : public TForm {
public:
    explicit TDialogPage(TComponent* Owner) : TForm(Owner)
    {
        SetName("DialogPage");
        SetCaption("Gallery: dialog");
        SetBorderStyle(bsDialog);
        SetBorderIcons({biSystemMenu, biHelp});
        SetColor(clWhite);
        SetClientSize(330, 150);
        Place<TLabel>(this, this, "HostLabel", 12, 16)->SetCaption("&Host name:");
        Place<TEdit>(this, this, "HostEdit", 100, 12, 215)->SetText("pool.example");
        Place<TCheckBox>(this, this, "AskCheck", 12, 48, 300)->SetCaption("&Ask before closing");
        auto* ok = Place<TButton>(this, this, "OkBtn", 160, 112);
        ok->SetCaption("OK");
        ok->ModalResult = mrOk;
        ok->SetDefault(true);
        auto* cancel = Place<TButton>(this, this, "CancelBtn", 242, 112);
        cancel->SetCaption("Cancel");
        cancel->ModalResult = mrCancel;
        cancel->Cancel = true;
    }
};

class TSkinnedPage : public TSkinnedForm {
public:
    explicit TSkinnedPage(TComponent* Owner) : TSkinnedForm(Owner)
    {
        SetName("SkinnedPage");
        SetCaption("Gallery: skinned window");
        SetClientSize(428, 150);
        auto* menu = new TMainMenu(this);
        for (const char* caption : {"&File", "&Service", "&View", "&Help"}) {
            auto* item = new TMenuItem(this);
            item->SetCaption(caption);
            menu->Items().Add(item);
        }
        auto* display = Place<TPanel>(this, this, "LocalPanel", 0, 0, 428, 82);
        display->SetColor(RGB(40, 60, 90));
        display->SetBevelOuter(bvLowered);
        auto* label = Place<TLabel>(this, display, "LocalLabel", 8, 6);
        label->SetCaption("Local Time");
        label->Font().SetColor(clWhite);
        auto* status = new TStatusBar(this);
        status->SetParent(this);
        status->SetSimplePanel(true);
        status->SetSimpleText("  The service is running");
        auto* systemMenu = new TPopupMenu(this);
        for (const char* caption : {"&Minimize", "-", "&Close"}) {
            auto* item = new TMenuItem(this);
            item->SetCaption(caption);
            systemMenu->Items().Add(item);
        }
        SetSystemMenu(systemMenu);
    }
};

// Puts the message box, once it shows, below the dialog.
void MoveMessageBoxBelow(TCustomForm* Dialog)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, Dialog] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == Dialog->Widget() || !box->isVisible())
            return;
        timer->stop();
        box->move(Dialog->Left(), Dialog->Top() + Dialog->Height() + 60);
    });
    timer->start(20);
}

} // namespace

std::vector<TCustomForm*> MakeFormPages(TGuiApplication& App)
{
    auto* dialog = App.CreateForm<TDialogPage>();
    dialog->SetBounds(1110, 10, dialog->Width(), dialog->Height());
    QTimer::singleShot(0, [dialog] {
        QTimer::singleShot(0, [dialog] {
            MoveMessageBoxBelow(dialog);
            MessageBox(dialog, "The time server \"<b>x</b>\" does not answer.\n\nThe host name is shown as it stands.\nTry it again?", "Gallery: message box",
                       MB_YESNOCANCEL | MB_ICONQUESTION);
        });
        dialog->ShowModal();
    });
    auto* skinned = App.CreateForm<TSkinnedPage>();
    skinned->SetBounds(1500, 10, skinned->Width(), skinned->Height());
    skinned->Show();
    return {dialog, skinned};
}
