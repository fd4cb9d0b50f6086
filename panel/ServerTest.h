#pragma once
// The server test's machinery, apart from its page: TATestHostThread asks one time server once,
// on a thread of its own with a time client of its own; TServerTest starts these workers, one
// per tick of the test's 500 ms timer and at most 10 at once, and hands their reports to the
// main thread, each tagged with the test it belongs to, so that reports of an earlier test are
// dropped there and none ever reaches a test that is gone.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "net/Atimeclient.h"
#include "rtl/DateTime.h"
#include "rtl/Messages.h"
#include "rtl/Thread.h"

// The time client's protocol for a host protocol code; false (Protocol unchanged) outside 0..5.
bool HostTimeProtocol(int Code, TATimeProtocol& Protocol);

// The message keys of the error texts, by the time client's error status: esSocketError to
// esInvalidFormat, then the one for any other status.
constexpr const char* TestErrorKeys[] = {"TEST_ERROR_SOCKET",  "TEST_ERROR_UNKNOWNHOST", "TEST_ERROR_NOANSWER",
                                         "TEST_ERROR_TIMEOUT", "TEST_ERROR_FORMAT",      "TEST_ERROR_UNKNOWN"};
using TTestErrorTexts = std::array<std::string, std::size(TestErrorKeys)>;

using TTestIndexEvent = std::function<void(TObject* Sender, int Index)>;
using TTestTimeEvent = std::function<void(TObject* Sender, int Index, int ResponseMs, TDateTime ServerTime)>;
using TTestErrorEvent = std::function<void(TObject* Sender, int Index, const std::string& Text)>;

// One query of one server, for row Index of the test list. Made suspended; its events fire on
// its own thread.
class TATestHostThread : public TThread {
public:
    TATestHostThread(int Index, int Code, const std::string& HostName);
    ~TATestHostThread() override;

    std::string HostName;
    int Index;
    int Code;
    uint32_t StartTick = 0;
    std::unique_ptr<TATimeClient> TimeClient;
    TTestErrorEvent OnError;
    TTestTimeEvent OnTime;
    TTestIndexEvent OnConnect;
    TTestIndexEvent OnDisconnect;

    // The texts OnError gives, by TestErrorKeys; copied in before the start, since the message
    // table belongs to the main thread.
    TTestErrorTexts ErrorTexts;
    // The millisecond tick count the response time is measured on.
    std::function<uint32_t()> TickCount = [] { return GetTickCount(); };

protected:
    void Execute() override;

private:
    void TimeClientTime(TObject* Sender);
    void TimeClientError(TObject* Sender);
    void TimeClientConnect(TObject* Sender);
    void TimeClientDisconnect(TObject* Sender);
};

// A report of a worker, copied for the main thread.
struct TTestReport {
    enum TKind { trConnect, trDisconnect, trTime, trError };
    TKind Kind = trConnect;
    int Index = 0;
    int ResponseMs = 0;
    TDateTime ServerTime = 0;
    std::string Text;
};

struct TTestHost {
    std::string HostName;
    int Code = 0;
};

// Made and used on the main thread, which must pump its messages.
class TServerTest {
public:
    static constexpr int MaxRunning = 10;
    // What Tick did besides starting the worker of a row.
    static constexpr int NothingStarted = -1; // MaxRunning workers run
    static constexpr int AllStarted = -2;     // every row has had its worker

    using TWorkerFactory =
        std::function<std::unique_ptr<TATestHostThread>(int Index, int Code, const std::string& HostName)>;

    TServerTest();
    // Tells the workers still running to end (a query waiting for its server ends at once),
    // waits for them, and drops their reports.
    ~TServerTest();
    TServerTest(const TServerTest&) = delete;
    TServerTest& operator=(const TServerTest&) = delete;

    // Begins a new test of these rows: Running, NextIndex and FailedCount start again (0, -1,
    // 0). Workers of an earlier test are told to end, and their reports are dropped.
    void Start(std::vector<TTestHost> Hosts);
    // One tick of the test's timer: unless MaxRunning workers run, the worker of the next row is
    // made, counted and started; returns its row, or NothingStarted or AllStarted.
    int Tick();

    int Running() const { return running_; }
    int NextIndex() const { return nextIndex_; }
    int FailedCount() const { return failedCount_; }
    void ClearFailedCount() { failedCount_ = 0; }

    // Reports of the current test, on the main thread, in the order they arrived; before a
    // time or error report reaches it, Running has fallen by one (and FailedCount grown for an
    // error).
    std::function<void(const TTestReport& Report)> OnReport;
    // The texts of the workers' error reports (TATestHostThread::ErrorTexts).
    TTestErrorTexts ErrorTexts;
    // Makes the workers (a test gives one of its own).
    TWorkerFactory MakeWorker;
    // The tick count the workers measure response times on.
    std::function<uint32_t()> TickCount = [] { return GetTickCount(); };

private:
    struct TMailbox;
    struct TWorker {
        uint64_t Id;
        std::unique_ptr<TATestHostThread> Thread;
    };
    void Deliver();

    std::shared_ptr<TMailbox> mailbox_;
    HWND window_;
    std::vector<TWorker> workers_;
    std::vector<TTestHost> hosts_;
    uint64_t test_ = 0;
    uint64_t nextWorkerId_ = 0;
    int running_ = 0;
    int nextIndex_ = -1;
    int failedCount_ = 0;
};
