#pragma once
// The service control calls with Windows' names, meaning and error codes, served by the
// manager daemon (tikkora-scm). Each call that fails returns false (or a null handle) and leaves
// its Windows error code for GetLastError. A handle keeps the access it was opened with and is
// checked against it as Windows does; the daemon checks the caller's rights at every request.
// Passwords are accepted for the callers' sake and dropped: they never leave the process
// (the manager needs none to run a service as its account).

#include <cstdint>

#include "WinSvc.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

// Only the local machine's manager ("", or null) and its one database (null or "ServicesActive").
SC_HANDLE OpenSCManager(const char* MachineName, const char* DatabaseName, DWORD DesiredAccess);
SC_HANDLE OpenService(SC_HANDLE SCManager, const char* ServiceName, DWORD DesiredAccess);
// Load-order groups, tags and dependencies are not kept: passing one fails with 87.
SC_HANDLE CreateService(SC_HANDLE SCManager, const char* ServiceName, const char* DisplayName, DWORD DesiredAccess,
                        DWORD ServiceType, DWORD StartType, DWORD ErrorControl, const char* BinaryPathName,
                        const char* LoadOrderGroup, DWORD* TagId, const char* Dependencies,
                        const char* ServiceStartName, const char* Password);
// SERVICE_NO_CHANGE or null leaves a setting as it is.
bool ChangeServiceConfig(SC_HANDLE Service, DWORD ServiceType, DWORD StartType, DWORD ErrorControl,
                         const char* BinaryPathName, const char* LoadOrderGroup, DWORD* TagId,
                         const char* Dependencies, const char* ServiceStartName, const char* Password,
                         const char* DisplayName);
bool DeleteService(SC_HANDLE Service);
// The service gets no arguments: passing some fails with 87.
bool StartService(SC_HANDLE Service, DWORD NumServiceArgs, const char** ServiceArgVectors);
// Status, when given, receives the service's status also when the control is refused.
bool ControlService(SC_HANDLE Service, DWORD Control, SERVICE_STATUS* Status);
bool QueryServiceStatus(SC_HANDLE Service, SERVICE_STATUS* Status);
// SC_STATUS_PROCESS_INFO into a buffer of at least 36 bytes (a SERVICE_STATUS_PROCESS).
bool QueryServiceStatusEx(SC_HANDLE Service, SC_STATUS_TYPE InfoLevel, uint8_t* Buffer, DWORD BufSize,
                          DWORD* BytesNeeded);
bool CloseServiceHandle(SC_HANDLE Object);
