// The settings dialog in a process of its own, opened from the panel's real main window as the
// panel opens it, for what a test cannot do inside its own process (a network namespace of its
// own) and for the screenshots:
//
//   options-probe addresses [N]            prints each entry of the server address list ("entry
//                                          TEXT"); with N, picks entry N, presses OK and prints
//                                          "ServerAddr=ADDRESS"
//   options-probe pages FOLDER [LANGUAGE]  on an X display, in the language given (default
//                                          00000409): shows the dialog with sample settings and
//                                          writes a picture of each page as FOLDER/options-N.png,
//                                          then of the question that Cancel asks after a change as
//                                          FOLDER/options-save.png, printing each name

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/Aspinedit.h"
#include "panel/Main.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "settings/Settings.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

namespace {

// Runs Act in the dialog once the panel's settings command has shown it.
void InDialog(TTikkoraPanel& Panel, const std::function<void()>& Act)
{
    QTimer::singleShot(0, Act);
    Panel.OptionBtnClick(nullptr);
}

int Addresses(TTikkoraPanel& Panel, TOptionForm& Form, int Pick)
{
    InDialog(Panel, [&] {
        for (int i = 0; i < Form.ServerAddressCombo->Items().Count(); ++i)
            std::printf("entry %s\n", Form.ServerAddressCombo->Items().Strings(i).c_str());
        if (Pick >= 0)
            Form.ServerAddressCombo->SetItemIndex(Pick);
        Form.SetModalResult(Pick >= 0 ? mrOk : mrCancel);
    });
    if (Pick >= 0)
        std::printf("ServerAddr=%s\n", Panel.Settings->ServerAddr.c_str());
    return 0;
}

// Settings that fill every page.
void SampleSettings(TATikkoraSettings& Settings)
{
    for (const char* host : {"ptbtime1.example=0", "time.example.org=1", "daytime.example.net=3", "nist.example.gov=5"})
        Settings.HostList().Add(host);
    Settings.SyncMinDiff = 1500;
    Settings.SyncMaxDiff = 600000;
    Settings.Flags.set(fServerMode).set(fServerSntp).set(fServerMulticast).set(fServerTimeUdp).set(fServerDaytimeTcp);
    Settings.Flags.set(fProxyMode).set(fSuccessSound);
    Settings.ProxyAddr = "proxy.example";
    Settings.ProxyLogin = "user";
    Settings.ProxyPassword = "secret";
    Settings.SuccessSound = "/usr/share/sounds/success.wav";
    Settings.Flags.set(fDialup).set(fDialupConnect);
    Settings.DialupProfile = "provider";
    Settings.DialupLogin = "dialer";
}

// Time for the window manager to place and the X server to draw the window.
void LetItShow(TGuiApplication& App)
{
    for (int i = 0; i < 20; ++i) {
        App.ProcessMessages();
        QThread::msleep(25);
    }
}

bool Photograph(QWidget* Window, const std::string& File)
{
    const QRect frame = Window->frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(QString::fromStdString(File))) {
        std::fprintf(stderr, "options-probe: cannot write %s\n", File.c_str());
        return false;
    }
    std::printf("%s (%dx%d)\n", File.c_str(), shot.width(), shot.height());
    return true;
}

// Runs Act with the message box once one shows (null after 10 s without).
void WhenQuestionShows(const std::function<void(QMessageBox*)>& Act, int Tries = 500)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box || Tries == 0)
        return Act(box);
    QTimer::singleShot(20, [Act, Tries] { WhenQuestionShows(Act, Tries - 1); });
}

// Each page, then the question of Cancel after a change (answered No).
int Pages(TGuiApplication& App, TTikkoraPanel& Panel, TOptionForm& Form, const std::string& Folder)
{
    SampleSettings(*Panel.Settings);
    if (!Panel.Settings->Save()) { // the dialog opens on the stored settings
        std::fprintf(stderr, "options-probe: the sample settings cannot be stored\n");
        return 1;
    }
    // The main window shows half a second after the panel's start.
    while (!Panel.Visible())
        LetItShow(App);
    int result = 0;
    InDialog(Panel, [&] {
        for (int page = 0; page < Form.PageControl->PageCount() && result == 0; ++page) {
            Form.PageControl->SetActivePageIndex(page);
            LetItShow(App);
            if (!Photograph(Form.Widget()->window(), Folder + "/options-" + std::to_string(page) + ".png"))
                result = 1;
        }
        Form.AutoStartBtn->SetChecked(!Form.AutoStartBtn->Checked());
        WhenQuestionShows([&](QMessageBox* Box) {
            LetItShow(App);
            if (!Box || !Photograph(Box, Folder + "/options-save.png"))
                result = 1;
            if (Box)
                Box->button(QMessageBox::No)->click();
        });
        static_cast<QAbstractButton*>(Form.CancelBtn->Widget())->click();
    });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "addresses" && mode != "pages") || (mode == "pages" && argc != 3 && argc != 4)) {
        std::fprintf(stderr, "usage: options-probe addresses [N] | options-probe pages FOLDER [LANGUAGE]\n");
        return 2;
    }
    if (mode == "addresses")
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TGuiApplication app(nullptr, argc, argv);
    app.SetTitle("Tikkora");
    auto* panel = app.CreateForm<TTikkoraPanel>();
    auto* form = app.CreateForm<TOptionForm>();
    app.CreateForm<THostForm>();
    int result;
    if (mode == "addresses") {
        result = Addresses(*panel, *form, argc > 2 ? std::atoi(argv[2]) : -1);
    } else {
        panel->SetLanguage(argc > 3 ? argv[3] : "00000409", -1);
        result = Pages(app, *panel, *form, argv[2]);
    }
    std::fflush(stdout);
    return result;
}
