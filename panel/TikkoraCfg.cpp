// The configuration panel: its main window with the tray icon and its dialogs, made once.

#include <cstdint>
#include <exception>

#include "About.h"
#include "Edithost.h"
#include "Main.h"
#include "Options.h"
#include "Selecthost.h"
#include "base/Clock.h"

int main(int argc, char** argv)
{
    const uint64_t started = GetTickCount64();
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
