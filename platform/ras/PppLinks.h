#pragma once
// The remote-access library's backend: dial-up links of pppd. A phone-book entry is a file of
// pppd options in the peers folder; a link is a pppd started with "linkname <entry>", found by
// the pid file pppd keeps for it (ppp-<entry>.pid: its process id, then its interface).
//
// Where things are, overridable for tests: TIKKORA_PPP_PEERS (/etc/ppp/peers), TIKKORA_PPP_RUN
// (/run, where pppd keeps its pid files), TIKKORA_PPPD (/usr/sbin/pppd), and the dial's time
// limit TIKKORA_RAS_DIAL_TIMEOUT_MS (60000).

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct TPppLink {
    std::string Name;
    pid_t Pid = 0;
    std::string Interface; // empty until the link is up
};

// A name usable as an entry: 1..256 characters, no "/", no control character, not starting with ".".
bool IsValidEntryName(const std::string& Name);
// The entries of the peers folder, sorted.
std::vector<std::string> PeerEntries();
// The links whose pppd runs.
std::vector<TPppLink> RunningLinks();

// Dials Entry with the login (both never on a command line nor in the environment: they reach pppd
// through a pipe read as an options file) and waits until the link is up, pppd gives up, the time
// limit passes or CancelFd (when not -1) becomes readable. Returns 0 with the link's pppd process
// id in Handle, or a RAS error code (Handle 0).
uint32_t DialLink(const std::string& Entry, const std::string& User, const std::string& Password, int CancelFd,
                  uint32_t& Handle);
// Asks the link's pppd to end; false when Handle names no running link.
bool HangUpLink(uint32_t Handle);
// The interface's IPv4 address and its peer's, dotted ("0.0.0.0" when it has none); false when
// the interface cannot be asked.
bool InterfaceAddresses(const std::string& Interface, std::string& Local, std::string& Remote);
