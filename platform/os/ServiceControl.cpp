/*
 * Implements the service control calls as requests to the manager daemon over one socket.
 * OpenSCManager connects and sends "open-manager". Each service handle opened or created through
 * it shares that connection through a shared_ptr, so the socket closes when the last handle using
 * it is freed. Each call first checks the handle's kind and its recorded access, then builds a
 * TScMessage. Request sends it and turns the reply's "error" field into the last error and the
 * result. Calls on one connection are serialized by its mutex.
 */
#include "ServiceControl.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ServiceProtocol.h"

namespace {

// Longest wait for the daemon's answer: beyond its own 30 s bound for a service's answer.
constexpr int ReplyTimeoutSeconds = 45;

// One connection to the daemon, shared by a manager handle and the service handles opened through it.
class TScConnection {
public:
    explicit TScConnection(int Fd) : fd_(Fd) {}
    // The connection owns the descriptor and closes it when the last handle sharing it is freed.
    ~TScConnection() { close(fd_); }

    // The daemon's answer; false with the last error set when there is none.
    bool Call(const TScMessage& Request, TScMessage& Reply)
    {
        // The lock spans both send and receive, so each reply is read by the caller that sent the
        // request.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!SendScMessage(fd_, Request)) {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return false;
        }
        const TScReceive received = ReceiveScMessage(fd_, Reply);
        // A message that is not "reply" counts as the server being unavailable.
        if (received == TScReceive::Message && Reply.Op() == "reply")
            return true;
        // Again is reported as a request timeout; any other failure as the server being
        // unavailable.
        SetLastError(received == TScReceive::Again ? ERROR_SERVICE_REQUEST_TIMEOUT : RPC_S_SERVER_UNAVAILABLE);
        return false;
    }

private:
    int fd_;
    std::mutex mutex_;
};

std::shared_ptr<TScConnection> Connect()
{
    const int fd = ConnectScm();
    if (fd < 0)
        return nullptr;
    const timeval timeout{ReplyTimeoutSeconds, 0};
    // A receive on this socket then waits at most ReplyTimeoutSeconds before giving up.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return std::make_shared<TScConnection>(fd);
}

bool IsEmpty(const char* Text) { return !Text || !*Text; }

} // namespace

// One struct serves both handle kinds. A manager handle has IsService false and an empty Name; a
// service handle has IsService true and the name the caller passed. Access is the access the
// caller asked for, which Check compares against.
struct SC_HANDLE__ {
    std::shared_ptr<TScConnection> Connection;
    bool IsService = false;
    std::string Name;
    DWORD Access = 0;
};

namespace {

// The request's answer: true when the daemon reports success; the last error is set either way.
bool Request(SC_HANDLE Handle, const TScMessage& Request, TScMessage* Reply = nullptr)
{
    TScMessage reply;
    if (!Handle->Connection->Call(Request, reply))
        return false;
    // A reply with no "error" field counts as ERROR_INVALID_DATA and so fails.
    const DWORD error = reply.GetInt("error", ERROR_INVALID_DATA);
    SetLastError(error);
    // The reply is copied on failure too, so ControlService can still read a status from a refused
    // control.
    if (Reply)
        *Reply = reply;
    return error == ERROR_SUCCESS;
}

// The handle is of the right kind and was opened with Access; else false with the last error set.
bool Check(SC_HANDLE Handle, bool Service, DWORD Access)
{
    // A manager handle passed to a service call, or a service handle passed to a manager call,
    // fails here as ERROR_INVALID_HANDLE.
    if (!Handle || Handle->IsService != Service) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Every bit asked for must be held. A handle opened with only SERVICE_STOP fails a pause check
    // with ERROR_ACCESS_DENIED.
    if ((Handle->Access & Access) != Access) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

TScMessage ServiceRequest(const char* Op, SC_HANDLE Service)
{
    TScMessage request(Op);
    request.Set("name", Service->Name);
    return request;
}

SC_HANDLE NewServiceHandle(SC_HANDLE SCManager, const char* ServiceName, DWORD DesiredAccess)
{
    // The handle shares the manager's connection, so it stays usable after the manager handle is
    // closed.
    return new SC_HANDLE__{SCManager->Connection, true, ServiceName, DesiredAccess};
}

// SERVICE_STATUS_PROCESS without its process id and service flags.
SERVICE_STATUS Shorter(const SERVICE_STATUS_PROCESS& Status)
{
    return {Status.dwServiceType, Status.dwCurrentState, Status.dwControlsAccepted, Status.dwWin32ExitCode,
            Status.dwServiceSpecificExitCode, Status.dwCheckPoint, Status.dwWaitHint};
}

// Every other control code, user-defined ones included, needs SERVICE_USER_DEFINED_CONTROL.
DWORD ControlAccess(DWORD Control)
{
    switch (Control) {
    case SERVICE_CONTROL_STOP: return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE: return SERVICE_INTERROGATE;
    default: return SERVICE_USER_DEFINED_CONTROL;
    }
}

} // namespace

SC_HANDLE OpenSCManager(const char* MachineName, const char* DatabaseName, DWORD DesiredAccess)
{
    // Only the local manager is served: any non-empty machine name fails as unreachable.
    if (!IsEmpty(MachineName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (DatabaseName && std::strcmp(DatabaseName, "ServicesActive") != 0) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    const std::shared_ptr<TScConnection> connection = Connect();
    if (!connection) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    // The unique_ptr frees the handle, and its share of the connection, when the daemon refuses.
    // release hands the handle to the caller on success.
    auto manager = std::make_unique<SC_HANDLE__>(SC_HANDLE__{connection, false, {}, DesiredAccess});
    TScMessage request("open-manager");
    request.SetInt("access", DesiredAccess);
    return Request(manager.get(), request) ? manager.release() : nullptr;
}

SC_HANDLE OpenService(SC_HANDLE SCManager, const char* ServiceName, DWORD DesiredAccess)
{
    if (!Check(SCManager, false, SC_MANAGER_CONNECT))
        return nullptr;
    if (!ServiceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    TScMessage request("open-service");
    request.Set("name", ServiceName);
    request.SetInt("access", DesiredAccess);
    // The daemon decides whether the service exists and whether the access is granted. The handle
    // records the access for later local checks.
    return Request(SCManager, request) ? NewServiceHandle(SCManager, ServiceName, DesiredAccess) : nullptr;
}

SC_HANDLE CreateService(SC_HANDLE SCManager, const char* ServiceName, const char* DisplayName, DWORD DesiredAccess,
                        DWORD ServiceType, DWORD StartType, DWORD ErrorControl, const char* BinaryPathName,
                        const char* LoadOrderGroup, DWORD* TagId, const char* Dependencies,
                        const char* ServiceStartName, const char* /*Password: never sent*/)
{
    if (!Check(SCManager, false, SC_MANAGER_CREATE_SERVICE))
        return nullptr;
    if (!ServiceName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // The image path is required, and the options that are not kept fail with
    // ERROR_INVALID_PARAMETER.
    if (IsEmpty(BinaryPathName) || !IsEmpty(LoadOrderGroup) || TagId || !IsEmpty(Dependencies)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TScMessage request("create");
    request.Set("name", ServiceName);
    // An empty or null display name sends no "display" field at all.
    if (!IsEmpty(DisplayName))
        request.Set("display", DisplayName);
    request.SetInt("type", ServiceType);
    request.SetInt("start", StartType);
    request.SetInt("error-control", ErrorControl);
    request.Set("image-path", BinaryPathName);
    request.Set("account", ServiceStartName ? ServiceStartName : "");
    return Request(SCManager, request) ? NewServiceHandle(SCManager, ServiceName, DesiredAccess) : nullptr;
}

bool ChangeServiceConfig(SC_HANDLE Service, DWORD ServiceType, DWORD StartType, DWORD ErrorControl,
                         const char* BinaryPathName, const char* LoadOrderGroup, DWORD* TagId,
                         const char* Dependencies, const char* ServiceStartName, const char* /*Password: never sent*/,
                         const char* DisplayName)
{
    if (!Check(Service, true, SERVICE_CHANGE_CONFIG))
        return false;
    if (!IsEmpty(LoadOrderGroup) || TagId || !IsEmpty(Dependencies)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    TScMessage request = ServiceRequest("change-config", Service);
    const std::pair<const char*, DWORD> numbers[] = {
        {"type", ServiceType}, {"start", StartType}, {"error-control", ErrorControl}};
    // A number equal to SERVICE_NO_CHANGE is left out of the request.
    for (const auto& [key, value] : numbers)
        if (value != SERVICE_NO_CHANGE)
            request.SetInt(key, value);
    const std::pair<const char*, const char*> texts[] = {
        {"image-path", BinaryPathName}, {"account", ServiceStartName}, {"display", DisplayName}};
    // Only null leaves a text setting as it is; an empty string is sent and replaces it.
    for (const auto& [key, value] : texts)
        if (value)
            request.Set(key, value);
    return Request(Service, request);
}

bool DeleteService(SC_HANDLE Service)
{
    // Request runs only when the handle holds DELETE.
    return Check(Service, true, DELETE) && Request(Service, ServiceRequest("delete", Service));
}

bool StartService(SC_HANDLE Service, DWORD NumServiceArgs, const char** /*ServiceArgVectors*/)
{
    if (!Check(Service, true, SERVICE_START))
        return false;
    if (NumServiceArgs != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return Request(Service, ServiceRequest("start", Service));
}

bool ControlService(SC_HANDLE Service, DWORD Control, SERVICE_STATUS* Status)
{
    // The access needed depends on the control; SERVICE_CONTROL_STOP, for example, needs
    // SERVICE_STOP.
    if (!Check(Service, true, ControlAccess(Control)))
        return false;
    TScMessage request = ServiceRequest("control", Service);
    request.SetInt("code", Control);
    TScMessage reply;
    const bool done = Request(Service, request, &reply);
    // The status is filled whenever the reply carries "state", even when done is false. After a
    // transport failure the reply is empty, and Status is left untouched.
    if (Status && reply.Has("state"))
        *Status = Shorter(ReadServiceStatus(reply));
    return done;
}

bool QueryServiceStatus(SC_HANDLE Service, SERVICE_STATUS* Status)
{
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    // This goes through the extended query, so it has the same checks and errors.
    if (!QueryServiceStatusEx(Service, SC_STATUS_PROCESS_INFO, reinterpret_cast<uint8_t*>(&status), sizeof status,
                              &needed))
        return false;
    *Status = Shorter(status);
    return true;
}

bool QueryServiceStatusEx(SC_HANDLE Service, SC_STATUS_TYPE InfoLevel, uint8_t* Buffer, DWORD BufSize,
                          DWORD* BytesNeeded)
{
    if (!Check(Service, true, SERVICE_QUERY_STATUS))
        return false;
    if (InfoLevel != SC_STATUS_PROCESS_INFO) {
        SetLastError(ERROR_INVALID_LEVEL);
        return false;
    }
    // BytesNeeded is set before the size check, so a caller that gets ERROR_INSUFFICIENT_BUFFER
    // still learns the size it needs.
    if (BytesNeeded)
        *BytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (!Buffer || BufSize < sizeof(SERVICE_STATUS_PROCESS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    TScMessage reply;
    if (!Request(Service, ServiceRequest("query", Service), &reply))
        return false;
    const SERVICE_STATUS_PROCESS status = ReadServiceStatus(reply);
    // memcpy writes into the caller's byte buffer, which need not be aligned for the struct.
    std::memcpy(Buffer, &status, sizeof status);
    return true;
}

bool CloseServiceHandle(SC_HANDLE Object)
{
    if (!Object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Freeing a service handle or a manager handle drops its share of the connection; the socket
    // closes with the last one.
    delete Object;
    return true;
}
