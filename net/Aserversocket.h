#pragma once
// TAServerSocket listens on one local port for TCP connections or UDP datagrams and hands
// each connection (TAServerClientSocket) or datagram (TAServerDatagramSocket) to its event
// handlers, which run on the thread where the condition arises:
// - thread-blocking: a listen thread accepts, and every connection runs on a thread of its own;
// - message-driven: accepts and connection events come to hidden windows of the opening thread;
// - blocking: Open waits on the calling thread for one connection.
// Datagram servers always use a receive thread. An idle timer, ticking on the thread that
// made the server, drops connections that have been quiet for AutoClose seconds.
//
// Each connection is shared by the server's list, its thread and a handler running on it:
// a connection dropped by the server (closed by the peer, by a handler, for idleness, or by
// Close) is gone from the list at once, and its memory is freed once the last of them lets go.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Asocketbase.h"
#include "rtl/Thread.h"
#include "rtl/Timer.h"

class TAServerSocket;
class TAServerClientThread;
class TAServerListenThread;
class TAServerDatagramThread;

class TAServerClientSocket : public TAAbstractClientSocket,
                             public std::enable_shared_from_this<TAServerClientSocket> {
public:
    explicit TAServerClientSocket(TAServerSocket* Server);
    ~TAServerClientSocket() override;

    TAServerSocket* Server() const { return server_; }
    // The tick count of the last activity: accepting, connecting, reading.
    int TimerVal() const { return timerVal_; }
    void SetTimerVal(int Value) { timerVal_ = Value; }

    // Accepts one waiting connection of the listening socket; false when that fails.
    bool Init(TOsSocket& Listener);
    // Closes the connection and lets the server drop it.
    void Close();

private:
    friend class TAServerSocket;
    friend class TAServerClientThread;

    void WndProc(TMessage& Message);

    TAServerSocket* const server_;
    std::atomic<int> timerVal_{0};
};

// One received datagram, handed to OnDatagram.
class TAServerDatagramSocket : public TComponent {
public:
    TAServerDatagramSocket(TAServerSocket* Server, std::shared_ptr<TOsSocket> Socket);
    ~TAServerDatagramSocket() override;

    TAServerSocket* Server() const { return server_; }
    // Receives the datagram (at most Size bytes) and remembers its sender, also when it
    // fails: the byte count, -1 on failure (a longer datagram fails and is lost).
    int ReceiveBuf(void* Buffer, int Size);
    // Sends one datagram to the sender: the count, 0 before ReceiveBuf, -1 on failure.
    int SendBuf(const void* Data, int Length);
    // The sender, dotted; "0.0.0.0" before ReceiveBuf.
    std::string RemoteAddress() const;
    // The sender's port; 0 before ReceiveBuf.
    int RemotePort() const;
    bool SenderKnown() const { return senderKnown_; }

private:
    TAServerSocket* const server_;
    const std::shared_ptr<TOsSocket> socket_;
    bool senderKnown_ = false;
    TSocketAddress sender_;
};

using TAServerClientEvent = std::function<void(TObject* Sender, TAServerClientSocket* Client)>;
using TAServerDatagramEvent = std::function<void(TObject* Sender, TAServerDatagramSocket* Client)>;
using TAServerAcceptExEvent = std::function<void(TObject* Sender, TAServerClientSocket* Client, bool& Accept)>;
using TAServerThreadEvent = std::function<void(TObject* Sender, TAServerClientThread* Thread)>;
using TAServerErrorEvent = std::function<void(TObject* Sender, TASocketError Error, int ErrorCode,
                                              const std::string& ErrorText, TAServerClientSocket* Client)>;

class TAServerSocket : public TASocket {
public:
    explicit TAServerSocket(TComponent* Owner);
    // Closes the server first.
    ~TAServerSocket() override;

    int AutoClose = 0; // seconds of silence after which a connection is dropped; 0 = never

    TNotifyEvent OnListen;
    TAServerDatagramEvent OnDatagram;
    TAServerClientEvent OnAutoClose;
    TAServerClientEvent OnAccept;
    TAServerAcceptExEvent OnAcceptEx;
    TAServerClientEvent OnClientConnect;
    TAServerClientEvent OnClientDisconnect;
    TAServerClientEvent OnClientRead;
    TAServerClientEvent OnClientWrite;
    TAServerThreadEvent OnThreadStart;
    TAServerThreadEvent OnThreadEnd;
    TAServerErrorEvent OnError;

    int NumClients() const;
    int NumThreads() const;
    // The connection at Index; null outside the range.
    TAServerClientSocket* Clients(int Index) const;

    void SetActive(bool Value) override;
    void Open();
    // Stops every thread of the server, frees the connections (no OnClientDisconnect, no
    // OnThreadEnd) and closes the listening socket.
    void Close();

private:
    friend class TAServerClientSocket;
    friend class TAServerClientThread;
    friend class TAServerListenThread;
    friend class TAServerDatagramThread;

    bool Prepare(const std::shared_ptr<TOsSocket>& Socket);
    void OpenStream(const std::shared_ptr<TOsSocket>& Socket);
    void WaitForOne(const std::shared_ptr<TOsSocket>& Socket);
    void FailOpen(TASocketError Error);

    void DoAccept(const std::shared_ptr<TAServerClientSocket>& Client);
    // OnAccept and OnAcceptEx; true when the connection is taken on.
    bool AcceptEvents(TAServerClientSocket* Client);
    void DoConnect(TAServerClientSocket* Client);
    void DoDisconnect(TAServerClientSocket* Client);
    void DoRead(TAServerClientSocket* Client);
    void DoWrite(TAServerClientSocket* Client);
    void DoListen();
    void DoDatagram(const std::shared_ptr<TOsSocket>& Socket);
    void DoError(TASocketError Error, int Code, TAServerClientSocket* Client);
    void HandleError(TAServerClientSocket* Client, TASocketError Error, int Code);
    // A listen or receive thread that cannot go on: reports, closes the listening socket.
    void HandleThreadError(TThread* Thread, TASocketError Error, int Code);
    void IdleTick();
    void WndProc(TMessage& Message);

    bool AddClientSocket(const std::shared_ptr<TAServerClientSocket>& Client);
    std::shared_ptr<TAServerClientSocket> DeleteClientSocket(TAServerClientSocket* Client);
    std::vector<std::shared_ptr<TAServerClientSocket>> ClearClientSockets();
    void AddClientThread(TAServerClientThread* Thread);
    void DeleteClientThread(TAServerClientThread* Thread);
    void ClearThreads();
    TAServerClientThread* GetClientThread(const TAServerClientSocket* Client) const;

    // Every thread of the server counts itself in, and out as its very last step: Close and
    // the destructor wait for them.
    void ThreadStarting();
    void ThreadEnded(TThread* Thread);
    bool OnOwnThread() const;

    std::unique_ptr<TTimer> idleTimer_;
    TAServerListenThread* listenThread_ = nullptr;    // guarded by the handle lock
    TAServerDatagramThread* receiveThread_ = nullptr; // guarded by the handle lock
    std::vector<std::shared_ptr<TAServerClientSocket>> clients_;
    std::vector<TAServerClientThread*> threads_;
    mutable TCriticalSection listLock_; // the connection-list lock, taken after the handle lock
    int liveThreads_ = 0;               // changed through SignalWaiters
};

// The accept loop of a thread-blocking stream server; frees itself when it ends.
class TAServerListenThread : public TThread {
public:
    TAServerListenThread(TAServerSocket* Server, std::shared_ptr<TOsSocket> Listener);
    ~TAServerListenThread() override;
    TAServerSocket* Server() const { return server_; }

protected:
    void Execute() override;

private:
    TAServerSocket* const server_;
    const std::shared_ptr<TOsSocket> listener_;
};

// The receive loop of a datagram server; frees itself when it ends.
class TAServerDatagramThread : public TThread {
public:
    TAServerDatagramThread(TAServerSocket* Server, std::shared_ptr<TOsSocket> Socket);
    ~TAServerDatagramThread() override;
    TAServerSocket* Server() const { return server_; }

protected:
    void Execute() override;

private:
    TAServerSocket* const server_;
    const std::shared_ptr<TOsSocket> socket_;
};

// The thread of one connection of a thread-blocking stream server; frees itself when it ends.
class TAServerClientThread : public TThread {
public:
    TAServerClientThread(TAServerSocket* Server, std::shared_ptr<TAServerClientSocket> Client);
    ~TAServerClientThread() override;
    TAServerSocket* Server() const { return server_; }
    TAServerClientSocket* Client() const { return client_.get(); }

protected:
    void Execute() override;

private:
    // The accept events, then the connection loop.
    void Serve();
    // One round of the connection loop; false when it ends, with Disconnect set when the
    // peer closed or the wait failed.
    bool Round(bool& Disconnect);

    TAServerSocket* const server_;
    const std::shared_ptr<TAServerClientSocket> client_;
    const std::shared_ptr<TOsSocket> socket_;
};
