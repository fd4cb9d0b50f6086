// Opens the help window on a topic and prints "ready" once it is on the screen (for
// scripts/screenshot):  help-probe LANGUAGE-ID TOPIC

#include "support/WhenShown.h"
#include "ui/Forms.h"
#include "ui/HelpRouter.h"
#include "ui/HelpViewer.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    TGuiApplication app(nullptr, argc, argv);
    THelpRouter router(nullptr);
    router.HelpFile = HelpFileName(argv[1]);
    if (!router.ShowTopic(argv[2]))
        return 1;
    SayReadyWhenShown({router.Viewer()->Window()});
    app.Run();
    return 0;
}
