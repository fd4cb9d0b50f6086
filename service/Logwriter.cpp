/*
 * Runs one writer thread that takes whole queued entries, runs the owner's tick when it is due,
 * and appends each batch to the open file, grouping consecutive entries for one file into one
 * append. Write, Flush, AskTick and Stop share the queue, the counters and the tick time under one
 * mutex; the file and its last look belong to the writer thread alone. TLogTrouble reports the
 * first failure and stays quiet until a write succeeds.
 */
#include "Logwriter.h"

#include <utility>

#include "base/Paths.h"
#include "os/ErrorLine.h"

namespace {

using namespace std::chrono_literals;

// How often, at most, the writer looks whether the open file still has its name.
constexpr auto LookInterval = 1s;
constexpr auto GatherTime = 2ms;

} // namespace

TLogTrouble::TLogTrouble(std::string Name) : name_(std::move(Name)) {}

// said_ keeps a run of failures to one report; Written clears it, so the next failure is reported
// again.
void TLogTrouble::Failed(const std::string& FileName, const std::string& Why)
{
    const std::lock_guard lock(mutex_);
    if (said_)
        return;
    said_ = true;
    ReportError(ProgramName(), "The " + name_ + " " + FileName + " cannot be written (" + Why +
                                   "); its lines are lost until it can be");
}

void TLogTrouble::Written()
{
    const std::lock_guard lock(mutex_);
    said_ = false;
}

// thread_ is the last member declared, so every other member is built before Run starts.
TLogWriter::TLogWriter(size_t MaxLines, TTick Tick, std::string Name)
    : maxLines_(MaxLines), tick_(std::move(Tick)), trouble_(std::move(Name)), thread_([this] { Run(); })
{
}

TLogWriter::~TLogWriter() { Stop(); }

// The join returns only after Run has written what was queued; a second call finds the thread no
// longer joinable.
void TLogWriter::Stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool TLogWriter::Write(const std::string& FileName, std::string Lines, int LineCount)
{
    const std::lock_guard lock(mutex_);
    // A call with more lines than maxLines_ is never accepted. With 16384 allowed and 16380
    // queued, 5 lines are dropped and added to dropped_.
    if (queuedLines_ + static_cast<size_t>(LineCount) > maxLines_) {
        dropped_ += LineCount;
        return false;
    }
    queue_.push_back({FileName, std::move(Lines), LineCount});
    queuedLines_ += static_cast<size_t>(LineCount);
    ++queuedEntries_;
    // The writer needs waking only when the queue turns non-empty; while it holds entries, Run
    // does not wait on it.
    if (queue_.size() == 1)
        work_.notify_one();
    return true;
}

bool TLogWriter::Flush(int TimeoutMs)
{
    std::unique_lock lock(mutex_);
    // Run sets doneEntries_ to the entry count taken with each batch, and entries go out in order,
    // so reaching target covers every entry queued before the call.
    const uint64_t target = queuedEntries_;
    const auto done = [&] { return doneEntries_ >= target; };
    if (TimeoutMs < 0) {
        written_.wait(lock, done);
        return true;
    }
    return written_.wait_for(lock, std::chrono::milliseconds(TimeoutMs), done);
}

int64_t TLogWriter::TakeDropped()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0);
}

void TLogWriter::AskTick()
{
    const std::lock_guard lock(mutex_);
    // An earlier due time is kept, not pushed back.
    if (tickDue_ == TSteady::time_point::max()) {
        tickDue_ = TSteady::now() + 1s;
        work_.notify_one(); // to wait until then
    }
}

void TLogWriter::Run()
{
    std::vector<TEntry> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Until lines come, the end, or the tick's time (which AskTick may set meanwhile).
        while (queue_.empty() && !stopping_) {
            if (tickDue_ == TSteady::time_point::max())
                work_.wait(lock);
            else if (work_.wait_until(lock, tickDue_) == std::cv_status::timeout)
                break;
        }
        if (!queue_.empty() && !stopping_) {
            // Lines come in runs: a moment's wait gathers more of them into one write, and the
            // threads that log need not wake the writer for each.
            lock.unlock();
            std::this_thread::sleep_for(GatherTime);
            lock.lock();
        }
        // One reading decides both the tick's Final flag and whether this pass ends the loop.
        const bool stopping = stopping_;
        // The tick runs before the swap, so the lines it queues go out in this batch.
        if (stopping || TSteady::now() >= tickDue_) {
            tickDue_ = TSteady::time_point::max();
            lock.unlock(); // the tick queues lines
            const bool again = tick_(stopping);
            lock.lock();
            // The min keeps an earlier time that AskTick set while the tick ran.
            if (again && !stopping)
                tickDue_ = std::min(tickDue_, TSteady::now() + 1s);
        }
        batch.swap(queue_);
        queuedLines_ = 0;
        const uint64_t taken = queuedEntries_;
        lock.unlock();
        WriteOut(batch);
        batch.clear();
        lock.lock();
        doneEntries_ = taken;
        written_.notify_all();
        // Entries queued during the last write keep the loop going.
        if (stopping && queue_.empty())
            return;
    }
}

// Consecutive entries for one file go out in one write.
void TLogWriter::WriteOut(std::vector<TEntry>& Entries)
{
    std::string lines;
    for (size_t first = 0, end; first < Entries.size(); first = end) {
        const std::string& fileName = Entries[first].FileName;
        lines = std::move(Entries[first].Lines);
        for (end = first + 1; end < Entries.size() && Entries[end].FileName == fileName; ++end)
            lines += Entries[end].Lines;
        // FileFor has already reported the failure; these lines are lost.
        if (!FileFor(fileName))
            continue;
        if (file_.Append(lines))
            trouble_.Written();
        else
            trouble_.Failed(fileName, file_.ErrorText());
    }
}

bool TLogWriter::FileFor(const std::string& FileName)
{
    const auto now = TSteady::now();
    if (file_.IsOpen() && file_.FileName() == FileName) {
        // Within a second of the last look the open file is used unchecked: a write 0.4 s after a
        // look skips StillNamed, and one 1.2 s after it checks.
        if (now - lastLook_ < LookInterval)
            return true;
        lastLook_ = now;
        if (file_.StillNamed())
            return true;
    }
    lastLook_ = now;
    if (file_.Open(FileName))
        return true;
    trouble_.Failed(FileName, file_.ErrorText());
    return false;
}
