// The time service program: the service framework runs the one service module, TTikkoraSync.
// Switches: -install, -uninstall (with -silent), -foreground; without one the program must have
// been started by the service manager.

#include <iostream>

#include "os/ServiceApplication.h"
#include "service/Servmain.h"

int main(int argc, char** argv)
{
    try {
        TServiceApplication Application(argc, argv);
        Application.CreateForm(TikkoraSync);
        return Application.Run();
    } catch (const std::exception& e) {
        std::cerr << "TikkoraSync: " << e.what() << std::endl;
        return 1;
    }
}
