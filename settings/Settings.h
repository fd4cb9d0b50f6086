#pragma once
// The whole configuration the three programs share, kept in the local machine's key
// "System\CurrentControlSet\Services\TikkoraSync\Settings" (a store of its own, see
// os/RegistryHives.h). The panel and the wizard edit and save it; the service loads it at
// start and again whenever the value "TimeStamp" changes.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "os/RegistryHives.h"
#include "rtl/Component.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

// The settings key, from the root of HKEY_LOCAL_MACHINE.
inline const std::string SettingsKey = std::string("\\") + SettingsHivePath;

// The option flags, kept in the registry split over the DWORDs "Flags" and "Options".
enum TATikkoraFlag {
    fAutoStart,
    fSyncClock,
    fViewLocalTime,
    fViewServerTime,
    fViewTimeDiff,
    fViewMenu,
    fViewToolbar,
    fViewStatusbar,
    fScheduleDaily,
    fScheduleStartup,
    fSchedulePeriodic,
    fScheduleAuto,
    fServerMode,
    fDialup,
    fDialupConnect,
    fDialupHangup,
    fProxyMode,
    fClientAnycast,
    fClientMulticast,
    fServerMulticast,
    fSuccessMessage,
    fSuccessSound,
    fErrorMessage,
    fErrorSound,
    fWarningMessage,
    fDiffWarning,
    fLogMode,
    fLogClientError,
    fLogClientRequest,
    fLogClientDetail,
    fLogServerError,
    fLogServerRequest,
    fLogServerDetail,
    fServerTimeTcp,
    fServerTimeUdp,
    fServerDaytimeTcp,
    fServerDaytimeUdp,
    fServerDaytimeLcl,
    fServerSntp,
};
constexpr int TATikkoraFlagCount = fServerSntp + 1;

// A set of flags: Flags[fSyncClock], Flags.set(fServerMode).
using TATikkoraFlags = std::bitset<TATikkoraFlagCount>;

class TATikkoraSettings : public TObject {
public:
    // Empty texts and flags, then the defaults.
    TATikkoraSettings();
    ~TATikkoraSettings() override;

    TATikkoraFlags Flags;
    std::string ProxyAddr;
    std::string ProxyLogin;
    std::string ProxyPassword; // plain in memory, encrypted in the registry
    std::string ServerAddr;    // local address of the time servers ("LocalIp")
    std::string LogPath;       // empty: the service's own default
    std::string DialupProfile;
    std::string DialupLogin;
    std::string DialupPassword; // plain in memory, encrypted in the registry
    std::string SuccessSound;
    std::string ErrorSound;
    int32_t ProxyPort = 0;
    int32_t MaxLogTime = 0;       // days; 0 keeps the logs ("MaxLogAge")
    int32_t MaxLogRequests = 0;   // requests logged a second per time server; 0 no bound
    int32_t ScheduleInterval = 0; // minutes
    int32_t WarningTime = 0;      // minutes
    int32_t MaxDiffTime = 0;      // minutes
    int32_t MulticastInterval = 0; // seconds
    int32_t SyncMinDiff = 0;      // ms
    int32_t SyncMaxDiff = 0;      // ms; below 1 no limit
    TDateTime ScheduleTime = 0;   // hour and minute of the daily schedule

    // The language id, 8 hexadecimal digits (written only by SaveLanguage).
    const std::string& Language() const { return language_; }
    // Time servers, "host=protocol code" per line, tried in list order.
    TStringList& HostList() { return *hostList_; }
    const TStringList& HostList() const { return *hostList_; }
    // The stamp of the last save (or of the stored settings after Load).
    int32_t TimeStamp() const { return timeStamp_; }
    int32_t DebugLevel() const { return debugLevel_; }

    // Copies every value of Source, the host list, the stamp and the language included.
    void Assign(const TATikkoraSettings& Source);
    // Clears the host list, sets the numbers and the language to their defaults and adds the
    // default flags; texts, ScheduleTime, TimeStamp and flags already set stay.
    void SetDefaults();
    // SetDefaults, then every value that is stored, read from one snapshot of the key opened
    // for reading only. A value of the wrong type (ERegistryException) or a damaged password
    // (ECipherException) raises and leaves the object as it was.
    void Load();
    // Writes all values, the stamp and the host list in one transaction, creating the key when
    // missing. False, with nothing written, when the key cannot be opened for writing; a value
    // that cannot be written raises ERegistryException and nothing is written.
    bool Save();
    // Stores the flags of Which as this object holds them, leaving every other stored value as it
    // is now (another program may have changed it since the object was loaded), and stamps the
    // settings, in one transaction. The object then holds what is stored. False, with nothing
    // written, when the key cannot be opened for writing; a stored value that cannot be read
    // raises as Load does, and nothing is written.
    bool SaveFlags(const TATikkoraFlags& Which);
    // Asks the service for a query now ("MustUpdate" = 1), with Adjust also for setting the
    // clock regardless of the clock-setting flag and the limits (2). False when the key cannot
    // be opened for writing.
    bool RequestUpdate(bool Adjust) const;
    // Sets Language and writes it. False when the key cannot be opened for writing.
    bool SaveLanguage(const std::string& Id);

private:
    std::string language_;
    int32_t timeStamp_ = 0;
    int32_t debugLevel_ = 0;
    std::unique_ptr<TStringList> hostList_;
};
