#pragma once
// Message-driven sockets, as Windows Sockets' WSAAsyncSelect gives them: the socket becomes
// non-blocking and its network events arrive as messages on a window's queue, WParam the
// descriptor, LParam the event in the low word and the error code in the high word.
//
// One poller thread (epoll) watches every such socket and keeps Windows' rules, which callers
// depend on (one whose handler sends on the first FD_WRITE and closes on the second must see
// exactly one per connect):
// - FD_CONNECT once per connect, with the error on failure; FD_WRITE right after a successful
//   connect, after registering a connected socket, and again only after a send that would
//   have blocked, once the socket can take data;
// - FD_READ when data waits, then not again until the next receive, which re-enables it
//   (and posts another at once when data is still waiting);
// - FD_ACCEPT likewise, re-enabled by each accept;
// - FD_CLOSE once: when the peer closed and every byte before the close has been read
//   (error 0), or when the connection was reset (WSAECONNRESET) or failed.
// A notification still queued when its socket is closed, or selected anew, is recognised as
// stale by IsCurrentNotification.

#include <cstdint>

#include "os/Socket.h"
#include "rtl/Messages.h"

enum : long {
    FD_READ = 1,
    FD_WRITE = 2,
    FD_OOB = 4,
    FD_ACCEPT = 8,
    FD_CONNECT = 16,
    FD_CLOSE = 32,
};

constexpr int SOCKET_ERROR = -1;

inline int WSAGETSELECTEVENT(LPARAM LParam) { return static_cast<int>(LParam & 0xFFFF); }
inline int WSAGETSELECTERROR(LPARAM LParam) { return static_cast<int>((LParam >> 16) & 0xFFFF); }

// Asks for the Events as Msg to Window; Events 0 cancels. Returns 0, or SOCKET_ERROR with the
// last error set.
int WSAAsyncSelect(TOsSocket& Socket, HWND Window, UINT Msg, long Events);

// True when the message is a notification of the socket's current selection.
bool IsCurrentNotification(const TOsSocket& Socket, const TMessage& Message);

// The calls of TOsSocket that re-enable notifications, as Windows' re-enabling functions do.
enum class TReenable { Read, Write, Accept, Connect };
void ReenableSelection(uint32_t Selection, TReenable What);
// Ends a selection before its descriptor is closed.
void CancelSelection(uint32_t Selection);
// Looks at every selected socket now and posts what is due, as the poller does when the
// system tells it of a change: once it returns, nothing that the sockets' present state calls
// for is still on its way (tests rely on that instead of waiting for a while).
void SettleSelections();
