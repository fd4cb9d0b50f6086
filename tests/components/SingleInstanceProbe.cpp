// A program with one instance per title, for the single-instance tests:
//   single-instance-probe TITLE [--no-previous]
// Its main form is captioned "Probe TITLE". Prints "already open" when another instance
// holds the title, "ready" once its main form is shown, and "minimized" or "restored" each time
// the program sees its main form change between those states.

#include <cstdio>
#include <cstring>
#include <string>

#include "components/Asingleinstance.h"
#include "support/WhenShown.h"
#include "ui/Forms.h"

namespace {

bool usePrevious = true;

void Say(const char* Line)
{
    std::printf("%s\n", Line);
    std::fflush(stdout);
}

class TProbeForm : public TForm {
public:
    explicit TProbeForm(TComponent* Owner) : TForm(Owner)
    {
        SetName("ProbeForm");
        SetCaption("Probe " + GuiApplication->Title());
        SetClientSize(300, 120);
        auto* single = new TASingleInstance(this);
        single->SetName("SingleInstance");
        single->UsePreviousInstance = usePrevious;
        single->OnAlreadyOpen = [](TObject*) { Say("already open"); };
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    usePrevious = !(argc > 2 && std::strcmp(argv[2], "--no-previous") == 0);
    TGuiApplication app(nullptr, argc, argv);
    app.SetTitle(argv[1]);
    app.OnMinimize = [](TObject*) { Say("minimized"); };
    app.OnRestore = [](TObject*) { Say("restored"); };
    TProbeForm* form = app.CreateForm<TProbeForm>();
    if (!app.Terminated())
        SayReadyWhenShown({form});
    app.Run();
    return 0;
}
