// The setup wizard program: the application titled "Tikkora Setup Wizard" with the wizard form.
// Uninstall mode shows no window and so needs no display: it runs on Qt's offscreen platform.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Wizard.h"
#include "base/Paths.h"
#include "base/Usage.h"

namespace {

// Printed by PrintUsageWhenAsked for a help request.
const char* Usage =
    "usage: TikkoraWiz [-install | -uninstall]\n"
    "The setup wizard of the time service TikkoraSync, run as root: writes a first configuration,\n"
    "stops the distribution's time daemon, starts the panel at every desktop login, and installs and\n"
    "starts the service.\n"
    "  -install    starts on the network page and ends right after applying (any argument beginning\n"
    "              with \"-instal\", in any letter case)\n"
    "  -uninstall  shows no window: ends the running panels of root and of the user who runs it,\n"
    "              removes the panel's autostart entry, and stops and removes the service; the\n"
    "              settings stay (any argument beginning with \"-uninst\")\n"
    "Failures are shown on the last page, in a message box (-install) or on standard error\n"
    "(-uninstall); the exit status is then 1, else 0.\n";

std::string WithoutSlash(std::string Folder)
{
    // Only one trailing slash is removed, and a lone "/" stays as it is: "/opt/x/" becomes
    // "/opt/x".
    if (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Set before the application object exists, since Qt picks its platform when that object is
    // created.
    if (ReadWizardMode(arguments).Uninstall)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TGuiApplication application(nullptr, argc, argv);
    try {
        application.SetTitle("Tikkora Setup Wizard");
        auto* form = application.CreateForm<TWizardForm>(arguments, WithoutSlash(ProgramFolder()),
                                                         WithoutSlash(DataFolder()));
        // Uninstall runs without the event loop: it reports each failure on standard error and
        // exits 1 if there was any.
        if (form->UninstallMode) {
            form->Uninstall();
            for (const std::string& failure : form->Failures())
                std::cerr << "TikkoraWiz: " << failure << "\n";
            return form->Failures().empty() ? 0 : 1;
        }
        application.Run();
        // After the window closes, the exit status again depends on whether any failures were
        // collected.
        return form->Failures().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        // An escaping exception is shown through the application and exits 1.
        application.ShowException(e);
        return 1;
    }
}
