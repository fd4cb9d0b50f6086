#pragma once
// Writes log lines from one thread of its own, so that the threads that log never wait for the
// disk. Lines are queued whole, in the order they come, and written in that order, many in one
// system call. The file stays open between lines; it is opened again when lines go to another
// name (a new day, another folder) and when its name no longer leads to it (removed or renamed
// away, looked at once a second at most, when lines are to be written).
//
// The queue holds MaxLines lines at most: lines that find it full are dropped and counted (a
// disk that stalls must not stall the time servers); TakeDropped gives the count, for a line
// that says so.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/Files.h"

// Says once, in the system log and on standard error, that a log cannot be written, and again
// only after it was written meanwhile: a missing or closed folder must not go unnoticed, nor
// flood the system log.
class TLogTrouble {
public:
    // Name: what the log is, for the message ("server log").
    explicit TLogTrouble(std::string Name);
    void Failed(const std::string& FileName, const std::string& Why);
    void Written();

private:
    std::mutex mutex_;
    const std::string name_;
    bool said_ = false;
};

class TLogWriter {
public:
    // Tick runs on the writer's thread about a second after AskTick (to write lines that are
    // due by then); it returns true to be run again a second later. With Final true it runs
    // once more at the end, before the last lines are written.
    using TTick = std::function<bool(bool Final)>;
    TLogWriter(size_t MaxLines, TTick Tick, std::string Name);
    // Stop.
    ~TLogWriter();
    TLogWriter(const TLogWriter&) = delete;
    TLogWriter& operator=(const TLogWriter&) = delete;

    // Queues Lines (LineCount whole lines) for FileName; false when the queue has no room for
    // them: they are dropped and counted.
    bool Write(const std::string& FileName, std::string Lines, int LineCount);
    // Waits until what was queued before the call is written (or found unwritable); false when
    // TimeoutMs passed first (negative: no limit).
    bool Flush(int TimeoutMs);
    // Lines dropped for want of room since the last call.
    int64_t TakeDropped();
    // Asks for a tick about a second from now (none when one is due already).
    void AskTick();
    // Runs the final tick, writes everything queued (also what the tick and other threads
    // queue meanwhile) and ends the thread; lines queued later are not written.
    void Stop();

private:
    struct TEntry {
        std::string FileName;
        std::string Lines;
        int LineCount;
    };
    using TSteady = std::chrono::steady_clock;

    void Run();
    void WriteOut(std::vector<TEntry>& Entries);
    // The open file for FileName, opened again when needed; false when it cannot be opened.
    bool FileFor(const std::string& FileName);

    const size_t maxLines_;
    const TTick tick_;
    TLogTrouble trouble_;
    std::mutex mutex_;
    std::condition_variable work_;    // the writer waits for lines, a tick or the end
    std::condition_variable written_; // Flush waits for the writer
    std::vector<TEntry> queue_;
    size_t queuedLines_ = 0;
    uint64_t queuedEntries_ = 0, doneEntries_ = 0;
    int64_t dropped_ = 0;
    TSteady::time_point tickDue_ = TSteady::time_point::max();
    bool stopping_ = false;
    // The writer thread's own.
    TAppendFile file_;
    TSteady::time_point lastLook_;
    std::thread thread_;
};
