#pragma once
// Remote Access, as Windows' rasapi32 offers it: the structures and codes of the functions the
// time service and the settings dialog call, and where the library is. The library (rasapi32.so,
// the project's own, over pppd: platform/ras/) is loaded by name for each use and unloaded again,
// so a machine without it loses only the dial-up.

#include <cstdint>
#include <string>

#include "WinError.h"

using HRASCONN = uint32_t; // 0: none

constexpr uint32_t RAS_MaxEntryName = 256;
constexpr uint32_t RAS_MaxPhoneNumber = 128;
constexpr uint32_t RAS_MaxCallbackNumber = 128;
constexpr uint32_t UNLEN = 256;
constexpr uint32_t PWLEN = 256;
constexpr uint32_t DNLEN = 15;
constexpr uint32_t RAS_MaxDeviceType = 16;
constexpr uint32_t RAS_MaxDeviceName = 128;
constexpr uint32_t RAS_MaxIpAddress = 15;

struct RASDIALPARAMSA {
    uint32_t dwSize; // 1052
    char szEntryName[RAS_MaxEntryName + 1];
    char szPhoneNumber[RAS_MaxPhoneNumber + 1];
    char szCallbackNumber[RAS_MaxCallbackNumber + 1];
    char szUserName[UNLEN + 1];
    char szPassword[PWLEN + 1];
    char szDomain[DNLEN + 1];
};
static_assert(sizeof(RASDIALPARAMSA) == 1052);

struct RASCONNA {
    uint32_t dwSize; // 412
    HRASCONN hrasconn;
    char szEntryName[RAS_MaxEntryName + 1];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNA) == 412);

struct RASPPPIPA {
    uint32_t dwSize; // 40
    uint32_t dwError;
    char szIpAddress[RAS_MaxIpAddress + 1];
    char szServerIpAddress[RAS_MaxIpAddress + 1];
};
static_assert(sizeof(RASPPPIPA) == 40);

struct RASENTRYNAMEA {
    uint32_t dwSize; // 264
    char szEntryName[RAS_MaxEntryName + 1];
};
static_assert(sizeof(RASENTRYNAMEA) == 264);

// What this library takes as the dial extensions: a descriptor (an eventfd, a pipe) that ends the
// dial when it becomes readable, so that a service told to stop is not held by a dial.
struct RASDIALCANCEL {
    uint32_t dwSize; // sizeof(RASDIALCANCEL)
    int32_t hCancelEvent;
};

constexpr uint32_t RASP_PppIp = 0x8021;

// Result codes (raserror.h); the functions also give ERROR_INVALID_HANDLE and ERROR_INVALID_PARAMETER.
constexpr uint32_t ERROR_BUFFER_TOO_SMALL = 603;
constexpr uint32_t ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
constexpr uint32_t ERROR_USER_DISCONNECTION = 631;
constexpr uint32_t ERROR_INVALID_SIZE = 632;
constexpr uint32_t ERROR_PORT_NOT_AVAILABLE = 633;
constexpr uint32_t ERROR_REQUEST_TIMEOUT = 638;
constexpr uint32_t ERROR_FROM_DEVICE = 651;
constexpr uint32_t ERROR_AUTHENTICATION_FAILURE = 691;
constexpr uint32_t ERROR_PPP_TIMEOUT = 718;
constexpr uint32_t ERROR_PROJECTION_NOT_COMPLETE = 730;
constexpr uint32_t ERROR_PPP_LCP_TERMINATED = 734;

using TRasEnumConnectionsA = uint32_t (*)(RASCONNA* Connections, uint32_t* Size, uint32_t* Count);
using TRasDialA = uint32_t (*)(void* Extensions, const char* Phonebook, RASDIALPARAMSA* Parameters,
                               uint32_t NotifierType, void* Notifier, HRASCONN* Connection);
using TRasGetErrorStringA = uint32_t (*)(uint32_t Code, char* Buffer, uint32_t Size);
using TRasHangUpA = uint32_t (*)(HRASCONN Connection);
using TRasGetProjectionInfoA = uint32_t (*)(HRASCONN Connection, uint32_t Projection, void* Buffer, uint32_t* Size);
using TRasEnumEntriesA = uint32_t (*)(const char* Reserved, const char* Phonebook, RASENTRYNAMEA* Entries,
                                      uint32_t* Size, uint32_t* Count);

// The library: TIKKORA_RASAPI when set, else rasapi32.so beside the running program.
std::string RasLibraryPath();

// Loading a library by name and finding its functions, as Windows does it. 0: not loaded.
using HMODULE = void*;
HMODULE LoadLibrary(const std::string& FileName);
void* GetProcAddress(HMODULE Module, const char* Name);
void FreeLibrary(HMODULE Module);
