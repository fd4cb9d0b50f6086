#pragma once
// The service's daily log files in the settings' LogPath: "c" + yyyymmdd + ".txt" for the client
// side (queries, dial-up, start and stop) and "s" + yyyymmdd + ".txt" for the server side (time
// servers, broadcasts). Plain text for people, one line per call, in fixed columns:
//   local date and time (19)  service (11)  host (25)  topic (3)  text     CR LF
// with two blanks between the columns. Topics: "***" status, "<--" request sent or answer given,
// "-->" request received or answer received, "ERR" error.
//
// Every line reads the log settings in force. Client lines (few) are appended before the call
// returns. Server lines are queued to a writer thread (service/Logwriter.h), so that the time
// servers never wait for the disk; a stop writes what is queued. A time server logs at most
// MaxLogRequests requests a second (each with all its lines): the requests past that are
// counted, and the count is written as one line once the second is over, so that a flood cannot
// fill the disk; status and error lines are never held back.
//
// A log that cannot be written (folder missing, closed to the service or refused, disk full)
// loses its lines; the first loss is reported on standard error and in the system log, and the
// service goes on. The files are never reached through a symbolic link, nor through a folder that
// anyone but root and the service's account could change (base/TrustedFolder.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"
#include "service/Settingsreader.h"

class TASntpData;
class TLogWriter;

class TServiceLog {
public:
    explicit TServiceLog(TSettingsReader Settings);
    // Writes the server lines still queued.
    ~TServiceLog();
    TServiceLog(const TServiceLog&) = delete;
    TServiceLog& operator=(const TServiceLog&) = delete;

    // Level: 1 status and errors, 2 requests and answers, 4 details; the matching flag of the role
    // must be set (other levels always pass). Role "s" is the server log, any other the client log.
    void WriteLog(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                  const std::string& Text, const std::string& Role) const;
    // Whether a line of this level and role would be written now (to skip building it).
    bool WillLog(int Level, const std::string& Role) const;
    void LogServer(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                   const std::string& Text) const;
    void LogClient(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                   const std::string& Text) const;
    // Sixteen lines, one per field of the packet, each "label: value" with a 21-character label.
    void LogSntpData(int Level, const std::string& Service, const std::string& Host, const std::string& Topic,
                     const TASntpData* Data, const std::string& Role) const;

    // The lines of one request to a time server (levels 2 and 4 of the server log), written
    // together with the time of BeginRequest, or only counted when the server has logged its
    // bound of requests in that second.
    class TRequest {
    public:
        // Whether lines of this level are to be written; false for all of a request that is
        // only counted (its lines need not be built).
        bool Logs(int Level) const;
        void Add(int Level, const std::string& Topic, const std::string& Text);
        void AddSntpData(int Level, const std::string& Topic, const TASntpData& Data);

    private:
        friend class TServiceLog;
        bool requests_ = false, details_ = false;
        std::string fileName_, prefix_, lines_;
        int lineCount_ = 0;
    };
    // Host is asked for only when lines are to be written.
    TRequest BeginRequest(const std::string& Service, const std::function<std::string()>& Host) const;
    void EndRequest(TRequest& Request) const;

    // Waits until the server lines queued before the call are written; false when TimeoutMs
    // passed first (negative: no limit).
    bool Flush(int TimeoutMs = -1) const;

    // Handlers of the client thread's OnLog and OnLogSntp.
    void ClientLog(TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                   const std::string& Topic, const std::string& Text) const;
    void ClientLogSntp(TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                       const std::string& Topic, const TASntpData* Data) const;

private:
    struct TShared;
    // The server log's writer, made with the first server line.
    TLogWriter& Writer() const;
    // Queues whole server lines; a full queue drops them and asks for the line that says so.
    void QueueServerLines(const std::string& FileName, std::string Lines, int LineCount) const;
    void WriteServerNote(const std::string& Service, const std::string& Topic, const std::string& Text) const;
    // The once-a-second work of the writer thread: the counts of requests not logged, and of
    // lines dropped; true while counts are still to come.
    bool Tick(bool Final) const;

    TSettingsReader settings_;
    std::unique_ptr<TShared> shared_;
};

// "yyyy-mm-dd hh:nn:ss,zzz", for example 2026-12-11 10:59:29,047.
std::string FormatTimeStamp(TDateTime Value);

// Shifts a date-time by the time-zone bias in force now (whatever date the value holds): local to
// UTC when ToLocal is false, UTC to local when it is true.
TDateTime ConvertTime(bool ToLocal, TDateTime Value);

// The folder the service logs into: the settings' LogPath, or the default one where they name none.
std::string LogFolderOf(const TATikkoraSettings& Settings);

// Makes the log folder with its missing parents, none of them writable by others, and checks that
// the service may write in it. The whole path is taken as the log files are (os/Files.h): a
// symbolic link on the way, or a folder that anyone but root and the service's account could
// change, refuses it. False, with the reason, when the folder cannot be used.
bool PrepareLogFolder(const std::string& LogPath, std::string& Why);
