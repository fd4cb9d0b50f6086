// The configuration panel: its main window with the tray icon and its dialogs, made once.

#include <cstdint>
#include <exception>

#include "About.h"
#include "Edithost.h"
#include "Main.h"
#include "Options.h"
#include "Selecthost.h"
#include "base/Clock.h"
#include "base/Usage.h"
#include "os/LocaleFormats.h"

namespace {

const char* Usage =
    "usage: TikkoraCfg [-tray]\n"
    "The configuration panel of the time service TikkoraSync: this computer's time, the time server's\n"
    "time at the last update and the difference between them; updates, the service's start and stop,\n"
    "and the settings. One panel runs per user: a second start brings the first to the front.\n"
    "  -tray   starts with only the panel's icon in the desktop's tray\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const uint64_t started = GetTickCount64();
    GetLocaleFormatSettings();
    TGuiApplication app(nullptr, argc, argv);
    // Before any form: the one running panel is found by this title.
    app.SetTitle("Tikkora");
    try {
        app.CreateForm<TTikkoraPanel>(started);
        app.CreateForm<TOptionForm>();
        app.CreateForm<THostForm>();
        app.CreateForm<TEditHostForm>();
        app.CreateForm<TAboutForm>();
    } catch (const std::exception& e) {
        app.ShowException(e);
        return 1;
    }
    app.Run();
    return 0;
}
