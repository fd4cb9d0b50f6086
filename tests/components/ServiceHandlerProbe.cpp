// Reads what a service handler sees of a service, for a test that runs it as another user.
// Prints "status=<Status> start-error=<LastError after Start> errors=<OnError count>
// errors-ex=<OnErrorEx count>".

#include <iostream>

#include "components/Aservicehandler.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: service-handler-probe SERVICE\n";
        return 2;
    }
    TAServiceHandler handler(nullptr);
    handler.ServiceName = argv[1];
    int errors = 0, errorsEx = 0;
    handler.OnError = [&errors](TObject*, int32_t, const std::string&) { ++errors; };
    handler.OnErrorEx = [&errorsEx](TObject*, int32_t, const std::string&, const std::string&) { ++errorsEx; };
    const TAServiceStatus status = handler.Status();
    handler.Start();
    std::cout << "status=" << status << " start-error=" << handler.LastError() << " errors=" << errors
              << " errors-ex=" << errorsEx << "\n";
    return 0;
}
