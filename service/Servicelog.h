#pragma once
// The service's daily log files in the settings' LogPath: "c" + yyyymmdd + ".txt" for the client
// side (queries, dial-up, start and stop) and "s" + yyyymmdd + ".txt" for the server side (time
// servers, broadcasts). Plain text for people, one line per call, in fixed columns:
//   local date and time (19)  service (11)  host (25)  topic (3)  text     CR LF
// with two blanks between the columns. Topics: "***" status, "<--" request sent or answer given,
// "-->" request received or answer received, "ERR" error.
//
// Every line re-reads the log settings, opens its file, appends and closes it; lines of all threads
// of the process are written one after the other. A line that cannot be written is lost silently.

#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"
#include "service/Settingsreader.h"

class TASntpData;

class TServiceLog {
public:
    explicit TServiceLog(TSettingsReader Settings);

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

    // Handlers of the client thread's OnLog and OnLogSntp.
    void ClientLog(TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                   const std::string& Topic, const std::string& Text) const;
    void ClientLogSntp(TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                       const std::string& Topic, const TASntpData* Data) const;

private:
    TSettingsReader settings_;
};

// "yyyy-mm-dd hh:nn:ss,zzz", for example 2026-12-11 10:59:29,047.
std::string FormatTimeStamp(TDateTime Value);

// Shifts a date-time by the time-zone bias in force now (whatever date the value holds): local to
// UTC when ToLocal is false, UTC to local when it is true.
TDateTime ConvertTime(bool ToLocal, TDateTime Value);

// Creates the log folder with its missing parents, none of them writable by others; false when it
// does not exist afterwards.
bool CreateLogFolder(const std::string& LogPath);
