// rasapi32.so: the remote-access functions the system calls, over pppd (PppLinks.h). Built whole for
// the programs; the tests also build it without one function or another (RASAPI_WITHOUT_...), to see
// what a caller does when a function is missing.

#include <cstring>
#include <map>
#include <string>

#include "PppLinks.h"
#include "os/Ras.h"

namespace {

// A text into a fixed field, cut to fit, always ended by a zero byte.
template <size_t N>
void CopyText(char (&Field)[N], const std::string& Text)
{
    // For example, with N = 4, "modem" becomes "mod" followed by a zero byte.
    const size_t length = std::min(Text.size(), N - 1);
    std::memcpy(Field, Text.data(), length);
    Field[length] = '\0';
}

// This table is built once, on first use, and is the only source RasGetErrorStringA has: any other
// code has no text there. The attribute keeps builds without RasGetErrorStringA free of an
// unused-function warning.
[[maybe_unused]] const std::map<uint32_t, const char*>& ErrorTexts()
{
    static const std::map<uint32_t, const char*> texts = {
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_BUFFER_TOO_SMALL, "The caller's buffer is too small."},
        {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "The system could not find the phone book entry for this connection."},
        {ERROR_USER_DISCONNECTION, "The connection was terminated by the user."},
        {ERROR_INVALID_SIZE, "The structure size is incorrect."},
        {ERROR_PORT_NOT_AVAILABLE,
         "The modem (or other connecting device) is already in use or is not configured properly."},
        {ERROR_REQUEST_TIMEOUT, "The request has timed out."},
        {ERROR_FROM_DEVICE, "The modem (or other connecting device) has reported an error."},
        {ERROR_AUTHENTICATION_FAILURE,
         "Access was denied because the username and/or password was invalid on the domain."},
        {ERROR_PPP_TIMEOUT, "The connection was terminated because the remote computer did not respond in a timely manner."},
        {ERROR_PROJECTION_NOT_COMPLETE, "The connection has not been completely set up."},
        {ERROR_PPP_LCP_TERMINATED, "The PPP link control protocol was terminated."},
    };
    return texts;
}

} // namespace

// C linkage keeps the names unmangled, and default visibility exports them from the shared object.
#define RASAPI extern "C" __attribute__((visibility("default")))

#ifndef RASAPI_WITHOUT_ENUM_CONNECTIONS
// The first element's dwSize must equal sizeof(RASCONNA) before anything is written. Size is in
// bytes. A buffer that is too small gets the needed size back and a Count of 0, so the caller can
// allocate and call again. With no links, needed is 0 and any Size passes.
RASAPI uint32_t RasEnumConnectionsA(RASCONNA* Connections, uint32_t* Size, uint32_t* Count)
{
    if (!Connections || !Size || !Count)
        return ERROR_INVALID_PARAMETER;
    if (Connections->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    const auto links = RunningLinks();
    // Links are read once per call; one may come up between the two calls, so the second call can
    // again return ERROR_BUFFER_TOO_SMALL.
    const uint32_t needed = static_cast<uint32_t>(links.size() * sizeof(RASCONNA));
    if (*Size < needed) {
        *Size = needed;
        *Count = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < links.size(); ++i) {
        RASCONNA& connection = Connections[i];
        std::memset(&connection, 0, sizeof connection);
        connection.dwSize = sizeof connection;
        // The handle is the pppd process id, the same value DialLink returns, so RasHangUpA and
        // RasGetProjectionInfoA can find the link again.
        connection.hrasconn = static_cast<HRASCONN>(links[i].Pid);
        CopyText(connection.szEntryName, links[i].Name);
        CopyText(connection.szDeviceType, "modem");
        CopyText(connection.szDeviceName, links[i].Interface);
    }
    *Size = needed;
    *Count = static_cast<uint32_t>(links.size());
    return 0;
}
#endif

#ifndef RASAPI_WITHOUT_DIAL
// Synchronous: returns when the link is up or the dial failed. Extensions may be a RASDIALCANCEL;
// the phone book is always the peers folder and notifiers are not supported.
RASAPI uint32_t RasDialA(void* Extensions, const char*, RASDIALPARAMSA* Parameters, uint32_t, void* Notifier,
                         HRASCONN* Connection)
{
    // *Connection is zeroed before the size checks, so every failure from here on, DialLink's
    // included, leaves it at 0.
    if (!Parameters || !Connection || Notifier)
        return ERROR_INVALID_PARAMETER;
    *Connection = 0;
    if (Parameters->dwSize != sizeof(RASDIALPARAMSA))
        return ERROR_INVALID_SIZE;
    int cancel = -1;
    if (Extensions) {
        const auto* extension = static_cast<const RASDIALCANCEL*>(Extensions);
        if (extension->dwSize != sizeof(RASDIALCANCEL))
            return ERROR_INVALID_SIZE;
        // The cancel event is used as a file descriptor that DialLink polls for readability;
        // without extensions it stays -1.
        cancel = extension->hCancelEvent;
    }
    // A field may fill its array without a zero byte, and strnlen keeps the read inside the field.
    const auto text = [](const char* Field, size_t Size) { return std::string(Field, strnlen(Field, Size)); };
    return DialLink(text(Parameters->szEntryName, sizeof Parameters->szEntryName),
                    text(Parameters->szUserName, sizeof Parameters->szUserName),
                    text(Parameters->szPassword, sizeof Parameters->szPassword), cancel, *Connection);
}
#endif

#ifndef RASAPI_WITHOUT_ERROR_STRING
// An unknown code and a null buffer both give ERROR_INVALID_PARAMETER. Size must leave room for
// the zero byte; for example, "The handle is invalid." has 22 characters and needs a Size of at
// least 23.
RASAPI uint32_t RasGetErrorStringA(uint32_t Code, char* Buffer, uint32_t Size)
{
    const auto text = ErrorTexts().find(Code);
    if (!Buffer || text == ErrorTexts().end())
        return ERROR_INVALID_PARAMETER;
    const size_t length = std::strlen(text->second);
    if (Size <= length)
        return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(Buffer, text->second, length + 1);
    return 0;
}
#endif

#ifndef RASAPI_WITHOUT_HANG_UP
// Returns at once; the link goes down when its pppd has ended.
RASAPI uint32_t RasHangUpA(HRASCONN Connection) { return HangUpLink(Connection) ? 0 : ERROR_INVALID_HANDLE; }
#endif

#ifndef RASAPI_WITHOUT_PROJECTION
RASAPI uint32_t RasGetProjectionInfoA(HRASCONN Connection, uint32_t Projection, void* Buffer, uint32_t* Size)
{
    // Only the PPP IP projection is answered. Both the caller's byte count and the structure's
    // dwSize must match, and *Size is never written back.
    if (Projection != RASP_PppIp || !Buffer || !Size)
        return ERROR_INVALID_PARAMETER;
    auto* info = static_cast<RASPPPIPA*>(Buffer);
    if (*Size < sizeof(RASPPPIPA) || info->dwSize != sizeof(RASPPPIPA))
        return ERROR_INVALID_SIZE;
    for (const TPppLink& link : RunningLinks()) {
        // A Connection of 0 never matches a link, even if some pid file reads 0.
        if (static_cast<HRASCONN>(link.Pid) != Connection || Connection == 0)
            continue;
        std::string local, remote;
        // A link whose pid file has no interface line yet, or whose interface cannot be asked,
        // gives ERROR_PROJECTION_NOT_COMPLETE rather than an invalid handle.
        if (!InterfaceAddresses(link.Interface, local, remote))
            return ERROR_PROJECTION_NOT_COMPLETE;
        info->dwError = 0;
        CopyText(info->szIpAddress, local);
        CopyText(info->szServerIpAddress, remote);
        return 0;
    }
    return ERROR_INVALID_HANDLE;
}
#endif

// The phone book and entry arguments are ignored, and the entries always come from the peers
// folder. No RASAPI_WITHOUT_ switch covers this function, so every build exports it. Buffer sizing
// follows the same call-twice scheme as RasEnumConnectionsA.
RASAPI uint32_t RasEnumEntriesA(const char*, const char*, RASENTRYNAMEA* Entries, uint32_t* Size, uint32_t* Count)
{
    if (!Entries || !Size || !Count)
        return ERROR_INVALID_PARAMETER;
    if (Entries->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    const auto names = PeerEntries();
    const uint32_t needed = static_cast<uint32_t>(names.size() * sizeof(RASENTRYNAMEA));
    if (*Size < needed) {
        *Size = needed;
        *Count = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::memset(&Entries[i], 0, sizeof Entries[i]);
        Entries[i].dwSize = sizeof Entries[i];
        CopyText(Entries[i].szEntryName, names[i]);
    }
    *Size = needed;
    *Count = static_cast<uint32_t>(names.size());
    return 0;
}
