#pragma once
// TTikkoraSync, the service framework's view of the time service: its name and display name, the
// worker it owns, and the framework's start, stop and destroy notifications handed to the worker.
// Everything the service does lives in the worker and the threads it starts. Pause and continue
// are not handled: the threads and servers keep running while the service is reported paused.

#include <memory>

#include "os/Service.h"
#include "service/Tikkoraserv.h"

class TTikkoraSync : public TService {
public:
    explicit TTikkoraSync(TComponent* Owner);
    ~TTikkoraSync() override;

    TServiceController GetControlHandler() override;

    std::unique_ptr<TTikkoraService> Worker;

private:
    static void ControlHandler(DWORD CtrlCode);
    void ServiceStart(TService* Sender, bool& Started);
    void ServiceStop(TService* Sender, bool& Stopped);
    void ServiceDestroy(TObject* Sender);
};

// The one service module of the process, which the control handler reads.
extern TTikkoraSync* TikkoraSync;
