/*
 * Translates POSIX errno values and getaddrinfo return codes into Winsock-style error codes, keeps
 * the last such code per thread, and gives a fixed English text for each code. A failing call is
 * recorded either with WSASetLastErrorFromErrno, which reads errno itself, or with WSASetLastError
 * and a code from one of the two mapping functions. WSAGetLastError then reads that code back on
 * the same thread, and WsaErrorText turns it into a message.
 */
#include "Winsock.h"

#include <cerrno>
#include <netdb.h>

namespace {

// Declared thread_local so each thread keeps its own last error, as with errno: a failure recorded
// on one thread cannot overwrite what another thread is about to read. It starts at 0 on every new
// thread.
thread_local int lastError = 0;

} // namespace

int WSAGetLastError() { return lastError; }
// Stores the value as given, without checking that it is a known code; passing 0 clears the error.
void WSASetLastError(int Code) { lastError = Code; }
// Reads errno at the moment of the call, so it has to come straight after the failing system call,
// since any call in between may change errno.
void WSASetLastErrorFromErrno() { lastError = WsaErrorFromErrno(errno); }

// The mapping is many-to-one, so the original errno cannot be recovered from the result. For
// example, EAGAIN and EINPROGRESS both give WSAEWOULDBLOCK, and ECONNRESET and EPIPE both give
// WSAECONNRESET.
int WsaErrorFromErrno(int Errno)
{
    switch (Errno) {
    // Zero maps to zero, so that recording errno after a call that did not fail leaves no error.
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK; // what a non-blocking Windows socket reports for both
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN:
    case ENONET: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED:
    case EPROTO: return WSAECONNABORTED; // what accept passes on of a connection that failed
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
    case ENOSR: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // Any errno not listed above, such as ENOENT or ENOSPC, becomes WSAEINVAL, so different
    // unlisted causes look the same afterwards.
    default: return WSAEINVAL;
    }
}

// Takes the EAI_ value that getaddrinfo returns, not errno; the two use separate sets of numbers.
int WsaErrorFromAddrInfo(int AddrInfoError)
{
    switch (AddrInfoError) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    // EAI_SYSTEM means the real cause is in errno, so errno must still hold what getaddrinfo left
    // there when this runs. For example, EMFILE then yields WSAEMFILE.
    case EAI_SYSTEM: return WsaErrorFromErrno(errno);
    // EAI_ codes not listed above, such as EAI_FAIL, EAI_FAMILY or EAI_SERVICE, all end up as
    // WSANO_RECOVERY.
    default: return WSANO_RECOVERY;
    }
}

// Every code that WsaErrorFromErrno or WsaErrorFromAddrInfo can return has a message here.
// WSAEINPROGRESS is covered as well, although it can only arrive through WSASetLastError, because
// EINPROGRESS maps to WSAEWOULDBLOCK.
std::string WsaErrorText(int Code)
{
    switch (Code) {
    case WSAEINTR: return "A blocking operation was interrupted by a call to WSACancelBlockingCall.";
    case WSAEBADF: return "The file handle supplied is not valid.";
    case WSAEACCES: return "An attempt was made to access a socket in a way forbidden by its access permissions.";
    case WSAEFAULT:
        return "The system detected an invalid pointer address in attempting to use a pointer argument in a call.";
    case WSAEINVAL: return "An invalid argument was supplied.";
    case WSAEMFILE: return "Too many open sockets.";
    case WSAEWOULDBLOCK: return "A non-blocking socket operation could not be completed immediately.";
    case WSAEINPROGRESS: return "A blocking operation is currently executing.";
    case WSAEALREADY:
        return "An operation was attempted on a non-blocking socket that already had an operation in progress.";
    case WSAENOTSOCK: return "An operation was attempted on something that is not a socket.";
    case WSAEDESTADDRREQ: return "A required address was omitted from an operation on a socket.";
    case WSAEMSGSIZE:
        return "A message sent on a datagram socket was larger than the internal message buffer or some other "
               "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself.";
    case WSAEPROTOTYPE:
        return "A protocol was specified in the socket function call that does not support the semantics of the "
               "socket type requested.";
    case WSAENOPROTOOPT:
        return "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt "
               "call.";
    case WSAEPROTONOSUPPORT:
        return "The requested protocol has not been configured into the system, or no implementation for it exists.";
    case WSAESOCKTNOSUPPORT: return "The support for the specified socket type does not exist in this address family.";
    case WSAEOPNOTSUPP: return "The attempted operation is not supported for the type of object referenced.";
    case WSAEPFNOSUPPORT:
        return "The protocol family has not been configured into the system or no implementation for it exists.";
    case WSAEAFNOSUPPORT: return "An address incompatible with the requested protocol was used.";
    case WSAEADDRINUSE:
        return "Only one usage of each socket address (protocol/network address/port) is normally permitted.";
    case WSAEADDRNOTAVAIL: return "The requested address is not valid in its context.";
    case WSAENETDOWN: return "A socket operation encountered a dead network.";
    case WSAENETUNREACH: return "A socket operation was attempted to an unreachable network.";
    case WSAENETRESET:
        return "The connection has been broken due to keep-alive activity detecting a failure while the operation "
               "was in progress.";
    case WSAECONNABORTED: return "An established connection was aborted by the software in your host machine.";
    case WSAECONNRESET: return "An existing connection was forcibly closed by the remote host.";
    case WSAENOBUFS:
        return "An operation on a socket could not be performed because the system lacked sufficient buffer space "
               "or because a queue was full.";
    case WSAEISCONN: return "A connect request was made on an already connected socket.";
    case WSAENOTCONN:
        return "A request to send or receive data was disallowed because the socket is not connected and (when "
               "sending on a datagram socket using a sendto call) no address was supplied.";
    case WSAESHUTDOWN:
        return "A request to send or receive data was disallowed because the socket had already been shut down in "
               "that direction with a previous shutdown call.";
    case WSAETIMEDOUT:
        return "A connection attempt failed because the connected party did not properly respond after a period "
               "of time, or established connection failed because connected host has failed to respond.";
    case WSAECONNREFUSED: return "No connection could be made because the target machine actively refused it.";
    case WSAENAMETOOLONG: return "A name component or a name was too long.";
    case WSAEHOSTDOWN: return "A socket operation failed because the destination host was down.";
    case WSAEHOSTUNREACH: return "A socket operation was attempted to an unreachable host.";
    case WSAHOST_NOT_FOUND: return "No such host is known.";
    case WSATRY_AGAIN:
        return "This is usually a temporary error during hostname resolution and means that the local server did "
               "not receive a response from an authoritative server.";
    case WSANO_RECOVERY: return "A non-recoverable error occurred during a database lookup.";
    case WSANO_DATA: return "The requested name is valid, but no data of the requested type was found.";
    // Codes without an entry, 0 among them, give an empty string, so a caller can recognise an
    // unknown code by the empty result.
    default: return "";
    }
}
