// A program with one instance per title, for the single-instance tests:
//   single-instance-probe TITLE [--no-previous]
// Its main form is captioned "Probe TITLE". Prints "already open" when another instance
// holds the title, and "ready" once its main form is shown.

#include <cstdio>
#include <cstring>
#include <string>

#include "components/Asingleinstance.h"
#include "support/WhenShown.h"
#include "ui/Forms.h"

namespace {

bool usePrevious = true;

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
        single->OnAlreadyOpen = [](TObject*) {
            std::printf("already open\n");
            std::fflush(stdout);
        };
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
    TProbeForm* form = app.CreateForm<TProbeForm>();
    if (!app.Terminated())
        SayReadyWhenShown({form});
    app.Run();
    return 0;
}
