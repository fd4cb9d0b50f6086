#pragma once
// The base of the socket components: TASocket with what every socket of the family has
// (local binding, port or service, handle, time-out, running mode, the handle lock), and
// TAAbstractClientSocket with the data operations of a connection.
//
// Components are freed from another thread or after their events have returned, never
// from inside one of their own event handlers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/Socket.h"
#include "rtl/Component.h"
#include "rtl/Messages.h"
#include "rtl/Streams.h"
#include "rtl/SyncObjs.h"

enum TARunningMode { rmThreadBlocking, rmNonBlocking, rmBlocking };
enum TASocketType { stStream, stDatagram };
enum TASocketError {
    seNoError,
    seSocketFailed,
    seRemoteHostNotFound,
    seInvalidLocalAddress,
    seConnectFailed,
    seInvalidService,
    seSelectFailed,
    seNotConnected,
    seClosingFailed,
    seTimeoutFailed,
    seReceiveFailed,
    seSendFailed,
    seAcceptFailed,
    seListenFailed,
};

using TAServiceLookupEvent = std::function<void(TObject* Sender, int Port)>;
using TAHostLookupEvent = std::function<void(TObject* Sender, const std::string& Address)>;
using TASocketErrorEvent =
    std::function<void(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText)>;

// The message that carries a message-driven socket's notifications to its hidden window.
constexpr UINT SocketMessage = WM_USER + 100;

// A blocking connect gives up after this long (Windows gives up after about 21 s, Linux only
// after about two minutes).
constexpr int ConnectTimeoutMs = 10000;

class TASocket : public TComponent {
public:
    explicit TASocket(TComponent* Owner);
    ~TASocket() override;

    void* UserData = nullptr; // the owner's; never read or freed by the socket
    std::string UseIp;        // dotted local address to bind to; empty = any
    std::string Service;      // looked up when Port is not a usable number
    int Port = 0;
    int Timeout = 2000; // ms, the send and receive time-out set on the socket
    TASocketType Type = stStream;
    TARunningMode Mode = rmThreadBlocking;
    TAServiceLookupEvent OnServiceLookup;

    bool Active() const { return active_; }
    // Stores the flag; the client and server sockets open and close.
    virtual void SetActive(bool Value);
    // The descriptor; 0 when there is none.
    int Handle() const;
    // The Windows Sockets code of the last failure.
    int LastError() const { return lastError_; }

    // Texts and numbers asked of the system when read: the peer's need an open, active
    // socket, the local ones an open socket; otherwise empty (or the number given).
    std::string RemoteHost() const;    // the peer's name by reverse look-up
    std::string RemoteAddress() const; // dotted
    int RemotePort() const;            // 0 when unknown
    std::string LocalHost() const;     // this computer's name
    std::string LocalAddress() const;  // dotted
    int LocalPort() const;             // -1 when unknown

protected:
    // Open's first steps, under the handle lock. Skip: in the design state (Active becomes
    // true) or while a socket is open. Otherwise a new socket of Type becomes the handle
    // (Created), or creating it fails (Failed, its code left as the thread's last error).
    enum class TOpenStart { Skip, Created, Failed };
    TOpenStart StartOpen();
    // The port to use: Port when it lies in 1..65534, otherwise that of the service named by
    // Service (then OnServiceLookup); false with the last error set when there is none.
    bool FindPort(uint16_t& Result);
    // The local address to bind to: UseIp, or any address when it is empty.
    bool FindLocalAddress(uint32_t& Result) const;
    // A dotted address as it is, otherwise the first address of the name (then OnHostLookup
    // with its dotted form); false with the last error set when the name does not resolve.
    bool FindHostAddress(const std::string& Target, uint32_t& Result, const TAHostLookupEvent& OnHostLookup);

    // The socket as it is now, for work outside the handle lock.
    std::shared_ptr<TOsSocket> CurrentSocket() const;
    // Under the handle lock: ends the socket's connection and lets it go. Threads that still
    // hold it are woken; the descriptor is closed when the last of them lets go.
    void CloseSocket();

    // The hidden window of the message-driven mode, made on first need on the calling thread.
    HWND MessageWindow(TWndMethod Method);
    // Derived destructors call it first, so that no message reaches a half-destroyed socket.
    void DestroyMessageWindow();

    mutable TCriticalSection lock_; // the handle lock
    std::shared_ptr<TOsSocket> socket_;
    std::atomic<bool> active_{false};
    std::atomic<int> lastError_{0};
    TSocketAddress localAddress_;
    TSocketAddress remoteAddress_;

private:
    HWND window_ = 0;
};

// The setter of Active of the client and server sockets: a change opens or closes.
template <typename TSocket>
void SwitchActive(TSocket& Socket, bool Value)
{
    if (Value == Socket.Active())
        return;
    if (Value)
        Socket.Open();
    else
        Socket.Close();
}

class TAAbstractClientSocket : public TASocket {
public:
    explicit TAAbstractClientSocket(TComponent* Owner);
    ~TAAbstractClientSocket() override;

    TASocketErrorEvent OnError;

    // Fires OnError with the code in LastError and its text.
    void DoError(TASocketError Error);

    // Bytes waiting on the socket; 0 when the query fails.
    int ReceiveLength();
    // One receive of at most Size bytes when bytes wait (else 0): the count, -1 on failure.
    int ReceiveBuf(void* Buffer, int Size);
    // All waiting bytes, up to the first zero byte; empty when nothing waits.
    std::string ReceiveText();
    // One send; the count, or -1 on failure. A failure other than "would block" fires
    // OnError (seSendFailed) and closes the socket.
    int SendBuf(const void* Data, int Length);
    int SendText(const std::string& Text);
    // Sends the stream in chunks of at most 255 bytes, each completely; false as soon as a
    // send fails.
    bool SendStream(TStream& Stream);

protected:
    // A failure of a step, with the code now in the thread's last error: records it and
    // fires OnError.
    void ReportError(TASocketError Error);

private:
    // No socket: LastError WSAENOTCONN, OnError seNotConnected; the result is 0.
    int NotConnected();
};
