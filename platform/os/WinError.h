#pragma once
// Windows' system error codes that the platform layer reports, the calling thread's last
// error (GetLastError/SetLastError) and the system's English message texts.

#include <cstdint>
#include <string>

using DWORD = uint32_t;

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_INVALID_LEVEL = 124,
    ERROR_BAD_EXE_FORMAT = 193,
    ERROR_IO_PENDING = 997,
    ERROR_REGISTRY_IO_FAILED = 1016,
    ERROR_INVALID_SERVICE_CONTROL = 1052,
    ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
    ERROR_SERVICE_ALREADY_RUNNING = 1056,
    ERROR_INVALID_SERVICE_ACCOUNT = 1057,
    ERROR_SERVICE_DISABLED = 1058,
    ERROR_SERVICE_DOES_NOT_EXIST = 1060,
    ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061,
    ERROR_SERVICE_NOT_ACTIVE = 1062,
    ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063,
    ERROR_EXCEPTION_IN_SERVICE = 1064,
    ERROR_DATABASE_DOES_NOT_EXIST = 1065,
    ERROR_SERVICE_SPECIFIC_ERROR = 1066,
    ERROR_PROCESS_ABORTED = 1067,
    ERROR_SERVICE_LOGON_FAILED = 1069,
    ERROR_SERVICE_MARKED_FOR_DELETE = 1072,
    ERROR_SERVICE_EXISTS = 1073,
    ERROR_DUPLICATE_SERVICE_NAME = 1078,
    ERROR_SHUTDOWN_IN_PROGRESS = 1115,
    RPC_S_SERVER_UNAVAILABLE = 1722,
};

DWORD GetLastError();
void SetLastError(DWORD Code);

// The system's message for Code as FormatMessage gives it, ending with "\r\n"; inserts such as
// "%1" stay as they are. An unknown code gives the empty text.
std::string SystemErrorMessage(DWORD Code);

// The Windows code for an errno value of process creation and file access.
DWORD WinErrorFromErrno(int Errno);
