#pragma once
// Windows Sockets error codes on Linux. Every socket failure in the platform layer is mapped
// once, here, from errno or a resolver code to the Windows Sockets number the system's code
// and its logs expect, and kept as the calling thread's last error (WSAGetLastError).
// The texts are fixed English ones, so that logs read the same in every locale.

#include <string>

enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// The calling thread's last Windows Sockets error (0 when none was recorded).
int WSAGetLastError();
void WSASetLastError(int Code);

// The Windows Sockets code for an errno value, and for a getaddrinfo result.
int WsaErrorFromErrno(int Errno);
int WsaErrorFromAddrInfo(int AddrInfoError);

// Records the Windows Sockets code for errno as the thread's last error.
void WSASetLastErrorFromErrno();

// The system's text for a code; empty when it has none (0 included).
std::string WsaErrorText(int Code);
