#pragma once
// The outgoing connection, TAClientSocket, in its three running modes:
// - thread-blocking: a worker thread (TAClientThread) connects and fires the events on itself;
// - message-driven: notifications come to a hidden window of the thread that opened first;
// - blocking: Open connects on the calling thread, and no events follow OnConnect.

#include <functional>
#include <memory>
#include <string>

#include "net/Asocketbase.h"
#include "rtl/Thread.h"

class TAClientThread;

class TAClientSocket : public TAAbstractClientSocket {
public:
    explicit TAClientSocket(TComponent* Owner);
    // Stops the worker and waits until it has ended.
    ~TAClientSocket() override;

    std::string Host;
    std::string Address; // used instead of Host when not empty
    TNotifyEvent OnConnect;
    TNotifyEvent OnConnecting;
    TNotifyEvent OnDisconnect;
    TNotifyEvent OnRead;
    TNotifyEvent OnWrite;
    TAHostLookupEvent OnHostLookup;

    void SetActive(bool Value) override;
    void Open();
    // Ends the connection, or the attempt to make one; OnDisconnect when it was connected.
    void Close();

private:
    friend class TAClientThread;

    void DoConnect();
    void DoDisconnect();
    void DoRead();
    void DoWrite();
    // Open's steps 4 to 7 on the new socket; false after reporting the failure.
    bool Prepare();
    void ConnectBlocking(const std::shared_ptr<TOsSocket>& Socket);
    void StartWorker(const std::shared_ptr<TOsSocket>& Socket);
    bool StartNonBlocking();
    void FailOpen(TASocketError Error);
    void WndProc(TMessage& Message);

    // The worker's callbacks. A worker that Close has let go of changes nothing any more.
    bool IsCurrentWorker(const TAClientThread* Thread) const;
    void WorkerConnected(TAClientThread* Thread);
    void WorkerDisconnected(TAClientThread* Thread);
    void WorkerFailed(TAClientThread* Thread);
    void WorkerTerminated(TAClientThread* Thread);
    void WorkerEnded();

    TAClientThread* thread_ = nullptr; // the current worker; guarded by the handle lock
    int workers_ = 0;                  // workers still running; changed through SignalWaiters
};

// The worker of the thread-blocking mode; it frees itself when it ends.
class TAClientThread : public TThread {
public:
    using TCallback = std::function<void(TAClientThread* Thread)>;

    TAClientThread(TAClientSocket* Client, std::shared_ptr<TOsSocket> Socket, TSocketAddress Remote);
    ~TAClientThread() override;

    int LastError = 0;
    TASocketError ErrorLevel = seNoError;
    TCallback ConnectCallback;
    TCallback DisconnectCallback;
    TCallback ReadCallback;
    TCallback WriteCallback;
    TCallback ErrorCallback;
    TCallback TerminateCallback;

protected:
    void Execute() override;

private:
    void Call(const TCallback& Callback);
    // One round of the connection loop; false when it ends.
    bool Round();

    TAClientSocket* const client_;
    const std::shared_ptr<TOsSocket> socket_;
    const TSocketAddress remote_;
};
