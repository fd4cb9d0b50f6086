// The panel for screenshots (scripts/screenshot), made as the program makes it (the times in
// the locale's format), on the state TIKKORA_ROOT names and in the language stored there. It
// names what shows on standard output, with the id of its window (see ShotPhases.h):
//   panel-shots settings  "settings ID": the settings dialog opened from the main window, once the
//                         notice the panel gives at its start to a user who may not save the
//                         settings is answered
//                         (first "notice ID": that notice, answered at the next line of standard
//                         input)
//   panel-shots service   "running ID": the main window once it shows the service running; at the
//                         next line of standard input, "stopped ID" once it shows that no service
//                         manager runs (the script stops the one it runs)
// and ends at the next line.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <string>

#include "ShotPhases.h"
#include "os/LocaleFormats.h"
#include "panel/About.h"
#include "panel/Edithost.h"
#include "panel/Main.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "ui/ComCtrls.h"

namespace {

// Whether the main window's status bar shows the service's state of the message Key.
bool ShowsState(TTikkoraPanel* Panel, const char* Key)
{
    return Panel->Visible() && Panel->StatusPanel1().Text() == "  " + Panel->MessageText(Key);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "settings" && mode != "service") {
        std::fprintf(stderr, "usage: panel-shots settings|service\n");
        return 2;
    }
    GetLocaleFormatSettings();
    TGuiApplication app(nullptr, argc, argv);
    app.SetTitle("Tikkora");
    auto* panel = app.CreateForm<TTikkoraPanel>();
    auto* options = app.CreateForm<TOptionForm>();
    app.CreateForm<THostForm>();
    app.CreateForm<TEditHostForm>();
    app.CreateForm<TAboutForm>();

    std::vector<std::function<void()>> phases;
    if (mode == "settings") {
        const auto notice = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
        phases.push_back([notice] { When([notice] { return notice() != nullptr; }, [] { Say("notice"); }); });
        phases.push_back([&, notice] {
            notice()->button(QMessageBox::Ok)->click();
            QTimer::singleShot(0, [panel] { panel->OptionBtnClick(nullptr); });
            When([options] { return options->Visible(); },
                 [options] { Say("settings", "", options->Widget()->window()); });
        });
    } else {
        phases.push_back([panel] {
            When([panel] { return ShowsState(panel, "SERVICE_STARTED"); },
                 [panel] { Say("running", "", panel->Widget()->window()); });
        });
        phases.push_back([panel] {
            When([panel] { return ShowsState(panel, "SERVICE_NO_MANAGER"); },
                 [panel] { Say("stopped", "", panel->Widget()->window()); });
        });
    }
    RunPhases(app, phases);
    return 0;
}
