/*
 * Keeps a last-error code per thread, maps codes to fixed English message texts and translates
 * errno values into these codes. GetLastError and SetLastError share only the thread_local
 * variable, so one thread's error never shows in another's. SystemErrorMessage looks codes up in a
 * table built once on first use, and WinErrorFromErrno is a plain switch.
 */
#include "WinError.h"

#include <cerrno>
#include <map>

namespace {

// Each thread starts with ERROR_SUCCESS and sees only the codes it set itself.
thread_local DWORD lastError = ERROR_SUCCESS;

// A function-local static is built on the first call, with initialization the language makes
// thread-safe, so callers running during static initialization still find it ready.
const std::map<DWORD, const char*>& Messages()
{
    // A code missing from this map has no message, even if WinError.h defines it.
    static const std::map<DWORD, const char*> messages = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_INVALID_FUNCTION, "Incorrect function."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
        {ERROR_INVALID_DATA, "The data is invalid."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_INVALID_LEVEL, "The system call level is not correct."},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
        {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
        {ERROR_REGISTRY_IO_FAILED,
         "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or write "
         "out, or flush, one of the files that contain the system's image of the registry."},
        {ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service."},
        {ERROR_SERVICE_REQUEST_TIMEOUT,
         "The service did not respond to the start or control request in a timely fashion."},
        {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running."},
        {ERROR_INVALID_SERVICE_ACCOUNT,
         "The account name is invalid or does not exist, or the password is invalid for the account name specified."},
        {ERROR_SERVICE_DISABLED,
         "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
        {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service."},
        {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time."},
        {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
        {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, "The service process could not connect to the service controller."},
        {ERROR_EXCEPTION_IN_SERVICE, "An exception occurred in the service when handling the control request."},
        {ERROR_DATABASE_DOES_NOT_EXIST, "The database specified does not exist."},
        {ERROR_SERVICE_SPECIFIC_ERROR, "The service has returned a service-specific error code."},
        {ERROR_PROCESS_ABORTED, "The process terminated unexpectedly."},
        {ERROR_SERVICE_LOGON_FAILED, "The service did not start due to a logon failure."},
        {ERROR_SERVICE_MARKED_FOR_DELETE, "The specified service has been marked for deletion."},
        {ERROR_SERVICE_EXISTS, "The specified service already exists."},
        {ERROR_DUPLICATE_SERVICE_NAME, "The name is already in use as either a service name or a service display name."},
        {ERROR_SHUTDOWN_IN_PROGRESS, "A system shutdown is in progress."},
        {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable."},
    };
    return messages;
}

} // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD Code) { lastError = Code; }

std::string SystemErrorMessage(DWORD Code)
{
    const auto it = Messages().find(Code);
    // A known code gets "\r\n" appended: SystemErrorMessage(5) gives "Access is denied.\r\n"; code
    // 4, not in the table, gives the empty text.
    return it == Messages().end() ? std::string() : std::string(it->second) + "\r\n";
}

DWORD WinErrorFromErrno(int Errno)
{
    // The mapping cannot be reversed: EACCES and EPERM both give ERROR_ACCESS_DENIED, and
    // ENAMETOOLONG and ELOOP both give ERROR_INVALID_NAME.
    switch (Errno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENAMETOOLONG:
    case ELOOP: return ERROR_INVALID_NAME;
    case E2BIG:
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // Any unlisted value, EIO for example, becomes ERROR_INVALID_FUNCTION, so callers cannot tell
    // such errors apart.
    default: return ERROR_INVALID_FUNCTION;
    }
}
