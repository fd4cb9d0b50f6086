// How long the settings dialog takes to open (filling its six pages, the address and profile
// lists, the host list) and to close with OK (reading its controls and writing back what changed),
// on Qt's offscreen platform, with 10, 100 and 1000 hosts in the list. Prints the median of 5 runs
// of each.
//
//   options_bench

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "MedianTime.h"
#include "OffscreenForms.h"
#include "base/Usage.h"
#include "panel/Options.h"
#include "settings/Settings.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

namespace {

const char* Usage =
    "usage: options_bench\n"
    "Prints how long the settings dialog takes to open and to close with OK with 10, 100 and 1000\n"
    "servers in its list: the median of 5 runs each, on Qt's offscreen platform.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const std::filesystem::path folder = UseOffscreenFormsState("options_bench");
    if (folder.empty())
        return 1;
    TGuiApplication app(nullptr, argc, argv);
    auto* form = app.CreateForm<TOptionForm>();
    TATikkoraSettings settings;
    form->Settings = &settings;

    std::printf("%8s %12s %10s\n", "hosts", "opening ms", "OK ms");
    for (const int count : {10, 100, 1000}) {
        settings.HostList().Clear();
        for (int i = 0; i < count; ++i)
            settings.HostList().Add("ntp" + std::to_string(i) + ".example=" + std::to_string(i % 6));
        const double opening = MedianMs([&] {
            form->Show();
            form->Hide();
        });
        form->Show();
        const double ok = MedianMs([&] {
            // A change, so that OK has something to write.
            form->AutoStartBtn->SetChecked(!form->AutoStartBtn->Checked());
            form->SetModalResult(mrOk);
            form->CloseQuery();
        });
        form->Hide();
        std::printf("%8d %12.1f %10.1f\n", count, opening, ok);
    }
    delete form;
    std::filesystem::remove_all(folder);
    return 0;
}
