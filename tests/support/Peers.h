#pragma once
// Real peers for the network tests, started in the foreground inside the private network
// (PrivateNetwork.h) with loopback-only configurations, and ended by their process id.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class TPeerProcess {
public:
    // Starts Args[0] with the arguments and extra environment; its output goes to LogPath.
    // The peer gets SIGTERM when the starting thread ends, so a crashed test leaves none behind.
    TPeerProcess(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
                 const std::string& LogPath);
    // Ends the peer (SIGTERM, then SIGKILL) and collects it.
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    const std::string& LogPath() const { return logPath_; }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

// The configuration lines that keep every file of a chronyd in Folder: pid file, drift file,
// dump, NTS and log folders. Its Unix command socket is off (by default it lives in /run/chrony,
// which belongs to the machine's own chronyd and may be another user's); with a CommandPort it
// takes commands on 127.0.0.1:CommandPort instead (chronyc -h 127.0.0.1 -p CommandPort).
std::string ChronydOwnFiles(const std::string& Folder, int CommandPort = 0);

// A UDP port of 127.0.0.1 that the kernel just gave out as free.
uint16_t FreeUdpPort();

// chronyd without control of the clock (-x), serving SNTP on port 123 as a stratum 8 server
// on its own clock, on every address or on Address alone; returns once it answers there (on
// 127.0.0.1 for every address), null when it does not within 10 s.
std::unique_ptr<TPeerProcess> StartChronyd(const std::string& Folder, const std::string& Address = "");

// openbsd-inetd with its built-in time and daytime services on TCP and UDP (ports 37 and 13),
// in UTC, on every address or on Address alone; returns once it accepts on port 37 there (on
// 127.0.0.1 for every address), null when it does not within 10 s.
// Its UDP services ignore senders in 127/8: ask from ExtraLoopbackAddress.
std::unique_ptr<TPeerProcess> StartInetd(const std::string& Folder, const std::string& Address = "");

// The whole milliseconds (rounded up) by which the kernel's coarse clock may lag the clock the
// tests read: a tick. Peers that take their seconds from time() (inetd's daytime) read that clock.
int64_t CoarseClockLagMs();

// dante-server, a SOCKS5 proxy, on 127.0.0.1:1080, with "no authentication" or, with Login,
// user name and password only; returns once it accepts, null when it does not within 10 s.
std::unique_ptr<TPeerProcess> StartDanted(const std::string& Folder, bool Login);

// cupsd, the print server, on the socket Folder/cups.sock with a configuration of its own in
// Folder (its state, cache, spool and logs there too; files may be printers' devices); returns
// once it accepts, null when it does not within 10 s (Folder/log/error_log tells why).
std::unique_ptr<TPeerProcess> StartCupsd(const std::string& Folder);

// A user of the system's user database (which dante checks logins against), inside the
// private network's mount namespace only: copies of passwd and shadow with the user added are
// mounted over the originals. False with the reason when that cannot be done.
bool AddSystemUser(const std::string& Folder, const std::string& Name, const std::string& Password, std::string& Why);
