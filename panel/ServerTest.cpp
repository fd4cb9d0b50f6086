/*
 * Runs the test's workers and carries their reports to the main thread. Tick makes a worker whose
 * four events each post a report into a mailbox it shares with that worker, tagged with the test's
 * number and the worker's id; posting also sends WM_USER to a hidden window, whose handler runs
 * Deliver on the main thread. Deliver drains the mailbox, frees each worker after its time or
 * error report, drops reports of earlier tests and counts the rest before passing them to
 * OnReport. Start and the destructor tell the workers to end, and the destructor first clears the
 * mailbox's window.
 */
#include "ServerTest.h"

#include <algorithm>
#include <deque>
#include <mutex>

bool HostTimeProtocol(int Code, TATimeProtocol& Protocol)
{
    // The index is the host protocol code: 0 gives tpSntp, 5 gives tpNist, and 6 or -1 returns
    // false.
    static constexpr TATimeProtocol Protocols[] = {tpSntp, tpTimeTcp, tpTimeUdp, tpDayTimeTcp, tpDayTimeUdp, tpNist};
    if (Code < 0 || Code >= static_cast<int>(std::size(Protocols)))
        return false;
    Protocol = Protocols[Code];
    return true;
}

TATestHostThread::TATestHostThread(int Index, int Code, const std::string& HostName)
    : HostName(HostName), Index(Index), Code(Code), TimeClient(std::make_unique<TATimeClient>(nullptr))
{
    TimeClient->OnTime = [this](TObject* Sender) { TimeClientTime(Sender); };
    TimeClient->OnError = [this](TObject* Sender) { TimeClientError(Sender); };
    TimeClient->OnConnect = [this](TObject* Sender) { TimeClientConnect(Sender); };
    TimeClient->OnDisconnect = [this](TObject* Sender) { TimeClientDisconnect(Sender); };
}

TATestHostThread::~TATestHostThread() = default;

void TATestHostThread::Execute()
{
    TimeClient->Host = HostName;
    // The result is ignored, so a code out of range leaves the client's protocol as it was
    // constructed.
    HostTimeProtocol(Code, TimeClient->Protocol);
    StartTick = TickCount();
    TimeClient->GetTime();
}

void TATestHostThread::TimeClientTime(TObject*)
{
    // The response time is the tick difference from Execute's start; the unsigned subtraction
    // keeps it right across a wrap of the tick count.
    if (OnTime)
        OnTime(this, Index, static_cast<int>(TickCount() - StartTick), TimeClient->LocalTime());
}

void TATestHostThread::TimeClientError(TObject*)
{
    if (!OnError)
        return;
    const int status = TimeClient->ErrorStatus();
    // A status from esSocketError to esInvalidFormat picks the text status - 1; any other status
    // picks the last text.
    const size_t text = status >= esSocketError && status <= esInvalidFormat ? static_cast<size_t>(status - 1)
                                                                             : ErrorTexts.size() - 1;
    OnError(this, Index, ErrorTexts[text]);
}

void TATestHostThread::TimeClientConnect(TObject*)
{
    if (OnConnect)
        OnConnect(this, Index);
}

void TATestHostThread::TimeClientDisconnect(TObject*)
{
    if (OnDisconnect)
        OnDisconnect(this, Index);
}

// Where the workers leave their reports; it lives as long as the last worker that may write to
// it, and wakes the main thread through the test's message target while that exists.
struct TServerTest::TMailbox {
    struct TItem {
        uint64_t Test;
        uint64_t Worker;
        TTestReport Report;
    };

    void Post(uint64_t Test, uint64_t Worker, TTestReport Report)
    {
        HWND window;
        {
            std::lock_guard lock(Lock);
            Items.push_back({Test, Worker, std::move(Report)});
            // The window is read under the lock, so once the destructor has cleared it no post
            // names the deallocated window; the message itself is posted outside the lock.
            window = Window;
        }
        PostMessage(window, WM_USER, 0, 0);
    }

    bool Take(TItem& Item)
    {
        std::lock_guard lock(Lock);
        if (Items.empty())
            return false;
        Item = std::move(Items.front());
        Items.pop_front();
        return true;
    }

    std::mutex Lock;
    std::deque<TItem> Items;
    HWND Window = 0; // 0 once the test is gone
};

TServerTest::TServerTest()
    : mailbox_(std::make_shared<TMailbox>()), window_(AllocateHWnd([this](TMessage& Message) {
          // Deliver takes every pending item, so several messages for one item do no harm.
          if (Message.Msg == WM_USER)
              Deliver();
      }))
{
    MakeWorker = [](int Index, int Code, const std::string& HostName) {
        return std::make_unique<TATestHostThread>(Index, Code, HostName);
    };
    std::lock_guard lock(mailbox_->Lock);
    mailbox_->Window = window_;
}

TServerTest::~TServerTest()
{
    {
        std::lock_guard lock(mailbox_->Lock);
        mailbox_->Window = 0;
    }
    DeallocateHWnd(window_);
    // All are told first, so that they end side by side.
    for (TWorker& worker : workers_)
        worker.Thread->Terminate();
    workers_.clear();
}

void TServerTest::Start(std::vector<TTestHost> Hosts)
{
    // Earlier workers are only told to end; they stay in workers_ until their last report frees
    // them.
    for (TWorker& worker : workers_)
        worker.Thread->Terminate();
    ++test_;
    hosts_ = std::move(Hosts);
    // nextIndex_ starts at -1 so that the first Tick starts row 0.
    running_ = 0;
    nextIndex_ = -1;
    failedCount_ = 0;
}

int TServerTest::Tick()
{
    // With 3 rows, ticks return 0, 1, 2, then AllStarted; with 10 running, a tick returns
    // NothingStarted without moving nextIndex_.
    if (running_ >= MaxRunning)
        return NothingStarted;
    ++nextIndex_;
    if (nextIndex_ >= static_cast<int>(hosts_.size()))
        return AllStarted;
    const int index = nextIndex_;
    std::unique_ptr<TATestHostThread> thread = MakeWorker(index, hosts_[index].Code, hosts_[index].HostName);
    thread->ErrorTexts = ErrorTexts;
    thread->TickCount = TickCount;
    const uint64_t id = ++nextWorkerId_;
    // The events capture a copy of the shared mailbox, so a worker can still post after the test
    // object is gone.
    const std::shared_ptr<TMailbox> mailbox = mailbox_;
    const uint64_t test = test_;
    thread->OnConnect = [mailbox, test, id](TObject*, int Index) {
        mailbox->Post(test, id, {TTestReport::trConnect, Index, 0, 0, ""});
    };
    thread->OnDisconnect = [mailbox, test, id](TObject*, int Index) {
        mailbox->Post(test, id, {TTestReport::trDisconnect, Index, 0, 0, ""});
    };
    thread->OnTime = [mailbox, test, id](TObject*, int Index, int ResponseMs, TDateTime ServerTime) {
        mailbox->Post(test, id, {TTestReport::trTime, Index, ResponseMs, ServerTime, ""});
    };
    thread->OnError = [mailbox, test, id](TObject*, int Index, const std::string& Text) {
        mailbox->Post(test, id, {TTestReport::trError, Index, 0, 0, Text});
    };
    thread->Start();
    ++running_;
    workers_.push_back({id, std::move(thread)});
    return index;
}

void TServerTest::Deliver()
{
    // One at a time: a handler that pumps messages (a message box) leaves the rest in order.
    TMailbox::TItem item;
    while (mailbox_->Take(item)) {
        const bool last = item.Report.Kind == TTestReport::trTime || item.Report.Kind == TTestReport::trError;
        if (last) {
            // Its query is over: the thread ends now, and is waited for and freed.
            const auto worker = std::find_if(workers_.begin(), workers_.end(),
                                             [&](const TWorker& w) { return w.Id == item.Worker; });
            if (worker != workers_.end()) {
                const std::unique_ptr<TATestHostThread> ended = std::move(worker->Thread);
                workers_.erase(worker);
            }
        }
        // Every worker is freed on its last report, even one of an earlier test; only after that
        // are reports of other tests dropped, leaving Running and FailedCount as they are.
        if (item.Test != test_)
            continue;
        if (last) {
            --running_;
            if (item.Report.Kind == TTestReport::trError)
                ++failedCount_;
        }
        if (OnReport)
            OnReport(item.Report);
    }
}
