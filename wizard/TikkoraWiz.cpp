// The setup wizard program: the application titled "Tikkora Setup Wizard" with the wizard form.
// Uninstall mode shows no window and so needs no display: it runs on Qt's offscreen platform.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Wizard.h"
#include "base/Paths.h"

namespace {

std::string WithoutSlash(std::string Folder)
{
    if (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ReadWizardMode(arguments).Uninstall)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TGuiApplication application(nullptr, argc, argv);
    try {
        application.SetTitle("Tikkora Setup Wizard");
        auto* form = application.CreateForm<TWizardForm>(arguments, WithoutSlash(ProgramFolder()),
                                                         WithoutSlash(DataFolder()));
        if (form->UninstallMode) {
            form->Uninstall();
            for (const std::string& failure : form->Failures())
                std::cerr << "TikkoraWiz: " << failure << "\n";
            return form->Failures().empty() ? 0 : 1;
        }
        application.Run();
        return form->Failures().empty() ? 0 : 1;
    } catch (const std::exception& e) {
        application.ShowException(e);
        return 1;
    }
}
