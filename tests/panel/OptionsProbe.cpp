// The settings dialog in a process of its own, for what a test cannot do inside its own process
// (a network namespace of its own) and for the screenshots:
//
//   options-probe addresses [N]   prints each entry of the server address list ("entry TEXT");
//                                 with N, picks entry N, presses OK and prints "ServerAddr=ADDRESS"
//   options-probe pages FOLDER    on an X display: shows the dialog with sample settings over a main
//                                 window, as the panel does, and writes a picture of each page as
//                                 FOLDER/options-N.png, printing each name

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/Aspinedit.h"
#include "panel/Options.h"
#include "settings/Settings.h"
#include "ui/ComCtrls.h"
#include "ui/StdCtrls.h"

namespace {

int Addresses(TOptionForm& Form, int Pick)
{
    Form.Show();
    for (int i = 0; i < Form.ServerAddressCombo->Items().Count(); ++i)
        std::printf("entry %s\n", Form.ServerAddressCombo->Items().Strings(i).c_str());
    if (Pick >= 0) {
        Form.ServerAddressCombo->SetItemIndex(Pick);
        Form.SetModalResult(mrOk);
        Form.CloseQuery();
        std::printf("ServerAddr=%s\n", Form.Settings->ServerAddr.c_str());
    }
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

int Photograph(TGuiApplication& App, TOptionForm& Form, const std::string& Folder)
{
    QWidget* window = Form.Widget()->window();
    for (int page = 0; page < Form.PageControl->PageCount(); ++page) {
        Form.PageControl->SetActivePageIndex(page);
        // Time for the window manager to place and the X server to draw the window.
        for (int i = 0; i < 20; ++i) {
            App.ProcessMessages();
            QThread::msleep(25);
        }
        const QRect frame = window->frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                           frame.height());
        const std::string file = Folder + "/options-" + std::to_string(page) + ".png";
        if (!shot.save(QString::fromStdString(file))) {
            std::fprintf(stderr, "options-probe: cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s (%dx%d)\n", file.c_str(), shot.width(), shot.height());
    }
    return 0;
}

// Shows the dialog as the panel does, modally over its main form, and photographs each page.
int Pages(TGuiApplication& App, TOptionForm& Form, const std::string& Folder)
{
    SampleSettings(*Form.Settings);
    App.MainForm()->SetBounds(0, 0, 600, 540);
    App.MainForm()->Position = poScreenCenter;
    App.MainForm()->Show();
    int result = 0;
    QTimer::singleShot(0, [&] {
        result = Photograph(App, Form, Folder);
        Form.SetModalResult(mrCancel);
    });
    Form.ShowModal();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "addresses" && mode != "pages") || (mode == "pages" && argc != 3)) {
        std::fprintf(stderr, "usage: options-probe addresses [N] | options-probe pages FOLDER\n");
        return 2;
    }
    if (mode == "addresses")
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TGuiApplication app(nullptr, argc, argv);
    TATikkoraSettings settings;
    // The panel's main window, under the dialog.
    app.CreateForm<TForm>()->SetCaption("Tikkora");
    auto* form = app.CreateForm<TOptionForm>();
    form->Settings = &settings;
    const int result = mode == "addresses" ? Addresses(*form, argc > 2 ? std::atoi(argv[2]) : -1)
                                           : Pages(app, *form, argv[2]);
    std::fflush(stdout);
    return result;
}
