// The dial-up connection around a synchronisation round, when the settings ask for one: before
// the round the connection of the configured phone-book entry is found or dialled and its
// address becomes the local address of the queries; after it the connection is hung up. The
// remote-access library is loaded by name for each call and unloaded again (os/Ras.h), so a
// machine without it loses only the dial-up.

#include "Clientthread.h"

#include <cstring>
#include <vector>

#include "os/Ras.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"

namespace {

// The library for the length of one call.
class TRasLibrary {
public:
    TRasLibrary() : module_(LoadLibrary(RasLibraryPath())) {}
    ~TRasLibrary() { FreeLibrary(module_); }
    TRasLibrary(const TRasLibrary&) = delete;
    TRasLibrary& operator=(const TRasLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    template <typename TFunction>
    TFunction Function(const char* Name) const
    {
        return reinterpret_cast<TFunction>(GetProcAddress(module_, Name));
    }

private:
    HMODULE module_;
};

// Cut at a character boundary to fit the field with its zero byte.
template <size_t N>
void CopyText(char (&Field)[N], const std::string& Text)
{
    const std::string cut = TruncateUtf8(Text, N - 1);
    std::memcpy(Field, cut.c_str(), cut.size() + 1);
}

} // namespace

bool TTikkoraClientThread::OpenDialup()
{
    const TClientSettings settings = ReadSettings();
    if (!settings.Flags[fDialup] || settings.Flags[fClientAnycast] || settings.Flags[fClientMulticast] ||
        rasConnection_ != 0)
        return true;
    const std::string profile = settings.DialupProfile;
    Log(2, "", "", "***", "Opening dialup network profile '" + profile + "'");
    const auto fail = [&](const std::string& Text) {
        Log(1, "", "", "ERR", Text);
        ReportDateTime(Now(), "", "", 0, DialupFailedError, Text, nullptr);
        return false;
    };

    const TRasLibrary library;
    if (!library.Loaded())
        return fail("Dialup network failed; RASAPI32.DLL was not found");
    RASDIALPARAMSA parameters{};
    parameters.dwSize = sizeof parameters;
    CopyText(parameters.szEntryName, profile);
    CopyText(parameters.szUserName, settings.DialupLogin);
    CopyText(parameters.szPassword, settings.DialupPassword);
    CopyText(parameters.szDomain, "*");
    struct TForget {
        RASDIALPARAMSA& Parameters;
        ~TForget() { explicit_bzero(Parameters.szPassword, sizeof Parameters.szPassword); }
    } forget{parameters};

    const auto enumConnections = library.Function<TRasEnumConnectionsA>("RasEnumConnectionsA");
    if (!enumConnections)
        return fail("Dialup network failed; Error loading RASAPI32.DLL");
    constexpr uint32_t listed = 30;
    std::vector<RASCONNA> connections(listed);
    connections[0].dwSize = sizeof(RASCONNA);
    uint32_t size = listed * sizeof(RASCONNA), count = 0;
    bool found = false;
    if (enumConnections(connections.data(), &size, &count) == 0) {
        for (uint32_t i = 0; i < count && i < listed && !found; ++i) {
            if (SameText(std::string(connections[i].szEntryName, strnlen(connections[i].szEntryName, sizeof connections[i].szEntryName)), profile)) {
                rasConnection_ = connections[i].hrasconn;
                found = true;
            }
        }
    }

    if (!found && settings.Flags[fDialupConnect]) {
        const auto dial = library.Function<TRasDialA>("RasDialA");
        if (!dial)
            return fail("Dialup network failed; Error loading RASAPI32.DLL");
        // A stop request of the service ends the dial.
        RASDIALCANCEL cancel{sizeof(RASDIALCANCEL), TerminateEvent().Fd()};
        HRASCONN connection = 0;
        const uint32_t result = dial(&cancel, nullptr, &parameters, 0, nullptr, &connection);
        rasConnection_ = connection;
        if (result != 0) {
            if (const auto errorString = library.Function<TRasGetErrorStringA>("RasGetErrorStringA")) {
                char text[128] = {};
                errorString(result, text, sizeof text);
                fail("Dialup network failed; " + std::string(text, strnlen(text, sizeof text)));
            }
            if (const auto hangUp = library.Function<TRasHangUpA>("RasHangUpA"))
                hangUp(connection);
            rasConnection_ = 0;
        }
    }

    if (rasConnection_ != 0) {
        if (const auto projection = library.Function<TRasGetProjectionInfoA>("RasGetProjectionInfoA")) {
            RASPPPIPA ip{};
            ip.dwSize = sizeof ip;
            uint32_t ipSize = sizeof ip;
            if (projection(rasConnection_, RASP_PppIp, &ip, &ipSize) == 0) {
                localIp_ = std::string(ip.szIpAddress, strnlen(ip.szIpAddress, sizeof ip.szIpAddress));
                if (localIp_ == "0.0.0.0")
                    localIp_.clear();
            }
        }
        Log(2, "", "", "***",
            "Dialup network profile '" + profile + (found ? "' is already open" : "' was successfully opened") +
                "; Using IP address: " + localIp_);
    }
    return rasConnection_ != 0;
}

void TTikkoraClientThread::CloseDialup()
{
    const TClientSettings settings = ReadSettings();
    if (rasConnection_ == 0 || !settings.Flags[fDialupHangup])
        return;
    Log(2, "", "", "***", "Closing dialup network profile '" + settings.DialupProfile + "'");
    const TRasLibrary library;
    const auto hangUp = library.Function<TRasHangUpA>("RasHangUpA");
    if (!hangUp)
        return; // the connection stays held
    hangUp(rasConnection_);
    rasConnection_ = 0;
}
