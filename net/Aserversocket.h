#pragma once
// TAServerSocket listens on one local port for TCP connections or UDP datagrams and hands
// each connection (TAServerClientSocket) or datagram (TAServerDatagramSocket) to its event
// handlers, which run on the thread where the condition arises:
// - thread-blocking: a listen thread accepts, and every connection runs on a thread of its own;
// - message-driven: accepts and connection events come to hidden windows of the opening thread;
// - blocking: Open waits on the calling thread for one connection.
// Datagram servers always use a receive thread. An idle timer, ticking on the thread that
// made the server, drops connections that have been quiet for AutoClose seconds. A thread-blocking
// server with MaxThreads set closes a connection at once, before any thread is made for it, while
// that many connection threads still run, so that a flood of connections cannot make a flood of
// threads.
//
// Each connection is shared by the server's list, its thread and a handler running on it:
// a connection dropped by the server (closed by the peer, by a handler, for idleness, or by
// Close) is gone from the list at once, and its memory is freed once the last of them lets go.
//
// Handlers run with no lock of the server held, so they may wait for other threads (Synchronize,
// SendMessage) while another thread closes the server. What escapes a handler on a thread of
// the server is reported through OnError (Error seNoError, code 0, the exception's message as
// the text; to standard error when there is no OnError or it throws too); a connection whose
// handler threw is dropped, a datagram or accept that threw is passed over. A handler may close
// the server (several at once, too): Close on a thread of the server stops the rest and returns
// without waiting; the threads end by themselves. A handler may also free the server (or its
// owner) with delete: the server is closed at once, leaves its owner's list (its owner, freed
// meanwhile, does not free it again) and is freed when the last of its handlers and threads is
// done.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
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

// One received datagram, handed to OnDatagram. The receive thread takes the waiting datagrams
// in batches and hands them out one by one through a single object of this class.
class TAServerDatagramSocket : public TComponent {
public:
    // Batch: the datagrams already taken from Socket, read first; may be null.
    TAServerDatagramSocket(TAServerSocket* Server, std::shared_ptr<TOsSocket> Socket, TDatagramBatch* Batch = nullptr);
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
    friend class TAServerSocket;
    // Ready for the next datagram: no sender known.
    void Reset();

    TAServerSocket* const server_;
    const std::shared_ptr<TOsSocket> socket_;
    TDatagramBatch* const batch_;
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
    // delete: at once, or, inside one of the server's own handlers, once they are all done.
    void operator delete(TAServerSocket* Server, std::destroying_delete_t);
    static void* operator new(std::size_t Size);
    static void operator delete(void* Memory); // a constructor failed

    int AutoClose = 0; // seconds of silence after which a connection is dropped; 0 = never
    // Thread-blocking stream mode: the most connection threads that run at once (also those
    // already out of the thread list and ending); 0 = no bound. A connection beyond it is closed
    // as it is accepted, without any event, and counted for TakeRefused.
    int MaxThreads = 0;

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
    // The connection thread at Index; null outside the range.
    TAServerClientThread* GetClientThread(int Index) const;
    // The connections closed for MaxThreads since the last call.
    int TakeRefused() { return refused_.exchange(0); }

    void SetActive(bool Value) override;
    void Open();
    // Stops every thread of the server, frees the connections (no OnClientDisconnect, no
    // OnThreadEnd) and closes the listening socket; waits for the threads, except on one of them.
    void Close();

private:
    friend class TAServerClientSocket;
    friend class TAServerClientThread;
    friend class TAServerListenThread;
    friend class TAServerDatagramThread;

    // Open's steps 4 to 6: the failed step, seNoError when all went well.
    TASocketError Prepare(TOsSocket& Socket, uint16_t Port);
    void OpenStream(const std::shared_ptr<TOsSocket>& Socket);
    void WaitForOne(const std::shared_ptr<TOsSocket>& Socket);
    // Reports the failed step of Open, then closes Socket unless Close came first.
    void FailOpen(const std::shared_ptr<TOsSocket>& Socket, TASocketError Error,
                  TAServerClientSocket* Client = nullptr);

    void DoAccept(const std::shared_ptr<TAServerClientSocket>& Client);
    // OnAccept and OnAcceptEx; true when the connection is taken on.
    bool AcceptEvents(TAServerClientSocket* Client);
    void DoConnect(TAServerClientSocket* Client);
    void DoDisconnect(TAServerClientSocket* Client);
    void DoRead(TAServerClientSocket* Client);
    void DoWrite(TAServerClientSocket* Client);
    void DoListen();
    void DoDatagram(TAServerDatagramSocket& Client);
    void DoError(TASocketError Error, int Code, TAServerClientSocket* Client);
    void HandleError(TAServerClientSocket* Client, TASocketError Error, int Code);
    // A listen or receive thread that cannot go on: reports, closes the listening socket.
    void HandleThreadError(TThread* Thread, TASocketError Error, int Code);
    // Runs Step on a thread of the server; what escapes it is reported. False when it threw.
    bool Shielded(TAServerClientSocket* Client, const std::function<void()>& Step);
    void ReportException(const std::exception_ptr& Error, TAServerClientSocket* Client);
    void IdleTick();
    void WndProc(TMessage& Message);

    bool AddClientSocket(const std::shared_ptr<TAServerClientSocket>& Client);
    std::shared_ptr<TAServerClientSocket> DeleteClientSocket(TAServerClientSocket* Client);
    std::vector<std::shared_ptr<TAServerClientSocket>> ClearClientSockets();
    void AddClientThread(const std::shared_ptr<TAServerClientThread>& Thread);
    std::shared_ptr<TAServerClientThread> DeleteClientThread(TAServerClientThread* Thread);
    std::vector<std::shared_ptr<TAServerClientThread>> ClearThreads();
    TAServerClientThread* GetClientThread(const TAServerClientSocket* Client) const;

    // Every thread of the server counts itself in, and out as its very last step: Close and
    // the destructor wait for them.
    void ThreadStarting();
    void ThreadEnded(TThread* Thread);
    bool OnOwnThread() const;

    // Events that fire on a thread not of the server (Open, the windows, the idle timer) run
    // inside a TEntry, so that a handler that frees the server leaves it to the entry's end.
    class TEntry;
    bool InsideOwnEvent() const;
    // The last of the threads and entries of a server freed inside its handlers frees it.
    void LeaveAndFreeIfLast(const std::function<void()>& Leave);
    static void Destroy(TAServerSocket* Server);

    std::unique_ptr<TTimer> idleTimer_;
    TAServerListenThread* listenThread_ = nullptr;    // guarded by the handle lock
    TAServerDatagramThread* receiveThread_ = nullptr; // guarded by the handle lock
    std::vector<std::shared_ptr<TAServerClientSocket>> clients_;
    std::vector<std::shared_ptr<TAServerClientThread>> threads_;
    mutable TCriticalSection listLock_; // the connection-list lock, taken after the handle lock
    std::atomic<int> runningClientThreads_{0}; // counted in before they start, out as they end
    std::atomic<int> refused_{0};
    int liveThreads_ = 0;               // these three change through SignalWaiters
    int entries_ = 0;
    bool freeWhenDone_ = false;
    std::atomic<bool> freeing_{false}; // the first delete frees, at once or deferred; a second does nothing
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
    std::shared_ptr<TOsSocket> listener_; // let go before the thread counts itself out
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
    std::shared_ptr<TOsSocket> socket_; // let go before the thread counts itself out
};

// The thread of one connection of a thread-blocking stream server. It is shared by the server's
// list, itself while it runs and whoever is firing OnThreadEnd for it; the last of them frees it.
class TAServerClientThread : public TThread {
public:
    static std::shared_ptr<TAServerClientThread> Make(TAServerSocket* Server,
                                                      std::shared_ptr<TAServerClientSocket> Client);
    ~TAServerClientThread() override;
    TAServerSocket* Server() const { return server_; }
    TAServerClientSocket* Client() const { return client_.get(); }

protected:
    void Execute() override;

private:
    friend class TAServerSocket;
    TAServerClientThread(TAServerSocket* Server, std::shared_ptr<TAServerClientSocket> Client);
    // The accept events, then the connection loop.
    void Serve();
    // One round of the connection loop; false when it ends, with Disconnect set when the
    // peer closed or the wait failed.
    bool Round(bool& Disconnect);

    TAServerSocket* const server_;
    const std::shared_ptr<TAServerClientSocket> client_;
    const std::shared_ptr<TOsSocket> socket_;
    std::shared_ptr<TAServerClientThread> self_; // held while Execute runs
};
