// A service built on the service framework, for the tests. Its command line picks what it does:
//   --record=FILE       appends a line per event to FILE ("start <thread>", "tick <thread>" for
//                       the first tick of a timer made by the start, "stop <thread>", "destroy");
//                       while it runs, its worker thread writes a growing count to FILE.beat
//                       every 20 ms
//   --throw-in-start    the start handler throws
//   --exit-in-start     the process ends (exit status 3) inside the start handler
//   --hang-in-start=MS  the start handler takes MS ms and reports no progress meanwhile
//   --wait-hint=MS      the wait hint it reports (default 5000)
//   --slow-controls=MS  its control handler takes MS ms before it hands a control on
//   --spawn=COMMAND     the start handler runs COMMAND (sh -c) and waits for it to end
// and the framework's own switches ("-install", "-foreground", ...).

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "os/Service.h"
#include "os/ServiceApplication.h"
#include "rtl/Timer.h"

namespace {

struct TOptions {
    std::string Record;
    bool ThrowInStart = false;
    bool ExitInStart = false;
    int HangInStartMs = 0;
    int WaitHintMs = 5000;
    int SlowControlsMs = 0;
    std::string Spawn;
} Options;

void ReadOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&argument] { return argument.substr(argument.find('=') + 1); };
        if (argument.rfind("--record=", 0) == 0)
            Options.Record = value();
        else if (argument == "--throw-in-start")
            Options.ThrowInStart = true;
        else if (argument == "--exit-in-start")
            Options.ExitInStart = true;
        else if (argument.rfind("--hang-in-start=", 0) == 0)
            Options.HangInStartMs = std::stoi(value());
        else if (argument.rfind("--wait-hint=", 0) == 0)
            Options.WaitHintMs = std::stoi(value());
        else if (argument.rfind("--slow-controls=", 0) == 0)
            Options.SlowControlsMs = std::stoi(value());
        else if (argument.rfind("--spawn=", 0) == 0)
            Options.Spawn = value();
    }
}

void Record(const std::string& Line)
{
    if (Options.Record.empty())
        return;
    std::ofstream(Options.Record, std::ios::app) << Line << std::endl;
}

std::string ThisThread()
{
    std::ostringstream id;
    id << std::this_thread::get_id();
    return id.str();
}

class TTestService : public TService {
public:
    explicit TTestService(TComponent* Owner) : TService(Owner)
    {
        SetName("TikkoraTest");
        DisplayName = "Tikkora test service";
        StartType = stManual;
        WaitHint = Options.WaitHintMs;
        OnStart = [this](TService*, bool& Started) { ServiceStart(Started); };
        OnStop = [this](TService*, bool& Stopped) { ServiceStop(Stopped); };
        OnDestroy = [this](TObject*) {
            StopWorker(); // once more, as a module stops its worker again when it is destroyed
            Record("destroy");
        };
    }

    TServiceController GetControlHandler() override { return ControlHandler; }

private:
    static void ControlHandler(DWORD CtrlCode);

    void ServiceStart(bool& /*Started: stays true*/)
    {
        Record("start " + ThisThread());
        if (!Options.Spawn.empty() && std::system(Options.Spawn.c_str()) != 0)
            throw std::runtime_error("the test service could not start " + Options.Spawn);
        if (Options.ThrowInStart)
            throw std::runtime_error("the test service was told to fail");
        if (Options.ExitInStart)
            std::_Exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(Options.HangInStartMs));
        if (Options.Record.empty())
            return;
        auto* timer = new TTimer(this);
        timer->SetInterval(50);
        timer->OnTimer = [timer](TObject*) {
            Record("tick " + ThisThread());
            timer->SetEnabled(false);
        };
        running_ = true;
        worker_ = std::thread([this] {
            for (long beat = 1; running_; ++beat) {
                std::ofstream(Options.Record + ".beat", std::ios::trunc) << beat << std::endl;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    void ServiceStop(bool& Stopped)
    {
        Record("stop " + ThisThread());
        StopWorker();
        Stopped = true;
    }

    void StopWorker()
    {
        running_ = false;
        if (worker_.joinable())
            worker_.join();
    }

    std::atomic<bool> running_{false};
    std::thread worker_;
};

TTestService* TestService = nullptr;

void TTestService::ControlHandler(DWORD CtrlCode)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Options.SlowControlsMs));
    TestService->Controller(CtrlCode);
}

} // namespace

int main(int argc, char** argv)
{
    ReadOptions(argc, argv);
    TServiceApplication Application(argc, argv);
    Application.CreateForm(TestService);
    return Application.Run();
}
