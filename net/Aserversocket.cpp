#include "Aserversocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "os/AsyncSelect.h"
#include "base/Clock.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"
#include "rtl/Exceptions.h"
#include "rtl/MainThread.h"

namespace {

using namespace std::chrono_literals;

constexpr auto RoundWait = 500us;
constexpr uint32_t IdleTickMs = 5000;
// A listen thread that runs out of descriptors or memory waits this long before it tries
// again, instead of spinning on the connection still waiting.
constexpr int AcceptBackOffMs = 100;
constexpr long ConnectionEvents = FD_READ | FD_WRITE | FD_CLOSE;

// Accept failures that mean the listening socket itself is unusable; every other one
// concerns the connection being accepted (Linux passes on its network errors, EOPNOTSUPP
// among them), or a passing shortage, and the server goes on.
bool ListenerBroken(int Code) { return Code == WSAEBADF || Code == WSAEINVAL || Code == WSAENOTSOCK; }

bool ResourceShortage(int Code) { return Code == WSAEMFILE || Code == WSAENOBUFS; }

// Runs its closure when the scope ends, also by an exception.
template <typename F>
class TAtScopeEnd {
public:
    explicit TAtScopeEnd(F Action) : action_(std::move(Action)) {}
    ~TAtScopeEnd() { action_(); }
    TAtScopeEnd(const TAtScopeEnd&) = delete;
    TAtScopeEnd& operator=(const TAtScopeEnd&) = delete;

private:
    F action_;
};

// The servers whose entries the calling thread is inside, innermost last.
thread_local std::vector<const TAServerSocket*> tEntered;

} // namespace

class TAServerSocket::TEntry {
public:
    explicit TEntry(TAServerSocket& Server) : server_(Server)
    {
        SignalWaiters([this] { ++server_.entries_; });
        tEntered.push_back(&server_);
    }
    ~TEntry()
    {
        tEntered.pop_back();
        server_.LeaveAndFreeIfLast([this] { --server_.entries_; });
    }
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;

private:
    TAServerSocket& server_;
};

// ---- the connection ----

TAServerClientSocket::TAServerClientSocket(TAServerSocket* Server) : TAAbstractClientSocket(nullptr), server_(Server) {}

TAServerClientSocket::~TAServerClientSocket() { DestroyMessageWindow(); }

bool TAServerClientSocket::Init(TOsSocket& Listener)
{
    auto socket = std::make_shared<TOsSocket>();
    if (!Listener.Accept(*socket, {CallerTerminateEvent()}))
        return false;
    TCriticalSectionGuard guard(lock_);
    socket_ = socket;
    if (server_->Mode == rmNonBlocking) {
        const HWND window = MessageWindow([this](TMessage& Message) { WndProc(Message); });
        if (WSAAsyncSelect(*socket, window, SocketMessage, ConnectionEvents) != 0) {
            CloseSocket();
            return false;
        }
    }
    active_ = true;
    return true;
}

void TAServerClientSocket::Close()
{
    {
        TCriticalSectionGuard guard(lock_);
        if (!socket_)
            return;
        active_ = false;
        CloseSocket();
    }
    server_->DoDisconnect(this); // outside the handle lock: the server takes its list lock first
}

void TAServerClientSocket::WndProc(TMessage& Message)
{
    const auto self = weak_from_this().lock(); // a handler may drop the connection
    if (!self || Message.Msg != SocketMessage)
        return;
    TAServerSocket::TEntry entry(*server_);
    const auto socket = CurrentSocket();
    if (!socket || !IsCurrentNotification(*socket, Message))
        return;
    const int error = WSAGETSELECTERROR(Message.LParam);
    switch (WSAGETSELECTEVENT(Message.LParam)) {
    case FD_READ:
        if (error != 0)
            server_->HandleError(this, seReceiveFailed, error);
        else
            server_->DoRead(this);
        break;
    case FD_WRITE:
        if (error != 0)
            server_->HandleError(this, seSendFailed, error);
        else
            server_->DoWrite(this);
        break;
    case FD_CLOSE:
        if (error != 0)
            server_->HandleError(this, seClosingFailed, error);
        else
            server_->DoDisconnect(this);
        break;
    }
}

// ---- one datagram ----

TAServerDatagramSocket::TAServerDatagramSocket(TAServerSocket* Server, std::shared_ptr<TOsSocket> Socket,
                                               TDatagramBatch* Batch)
    : TComponent(nullptr), server_(Server), socket_(std::move(Socket)), batch_(Batch)
{
}

TAServerDatagramSocket::~TAServerDatagramSocket() = default;

void TAServerDatagramSocket::Reset()
{
    senderKnown_ = false;
    sender_ = TSocketAddress{};
}

int TAServerDatagramSocket::ReceiveBuf(void* Buffer, int Size)
{
    senderKnown_ = true;
    if (!batch_ || batch_->Left() == 0)
        return socket_->ReceiveFrom(Buffer, Size, sender_);
    const TDatagramBatch::TDatagram datagram = batch_->Take();
    sender_ = datagram.From;
    if (datagram.Truncated || datagram.Length > Size) {
        WSASetLastError(WSAEMSGSIZE);
        return -1;
    }
    std::memcpy(Buffer, datagram.Data, static_cast<size_t>(datagram.Length));
    return datagram.Length;
}

int TAServerDatagramSocket::SendBuf(const void* Data, int Length)
{
    return senderKnown_ ? socket_->SendTo(Data, Length, sender_) : 0;
}

std::string TAServerDatagramSocket::RemoteAddress() const { return DottedAddress(sender_.Address); }

int TAServerDatagramSocket::RemotePort() const { return sender_.Port; }

// ---- the server ----

TAServerSocket::TAServerSocket(TComponent* Owner) : TASocket(Owner), idleTimer_(std::make_unique<TTimer>(nullptr))
{
    idleTimer_->SetEnabled(false);
    idleTimer_->OnTimer = [this](TObject*) { IdleTick(); };
}

TAServerSocket::~TAServerSocket()
{
    DestroyMessageWindow();
    Close();
    idleTimer_.reset(); // waits for a tick still running on its thread
}

// A server freed inside its own handler leaves its owner's list at once and is freed by the last
// of its handlers and threads. Its owner may be freed on another thread at the same moment and
// have taken it from its list just before: the owner's delete then frees it, once the handlers
// are done, and this one only closes it.
void TAServerSocket::operator delete(TAServerSocket* Server, std::destroying_delete_t)
{
    if (Server->InsideOwnEvent()) {
        if (!Server->LeaveOwner()) {
            Server->Close();
            return;
        }
        if (Server->freeing_.exchange(true))
            return;
        SignalWaiters([Server] { Server->freeWhenDone_ = true; });
        Server->Close();
        return;
    }
    if (!Server->freeing_.exchange(true))
        Destroy(Server);
}

void TAServerSocket::Destroy(TAServerSocket* Server)
{
    void* memory = dynamic_cast<void*>(Server);
    Server->~TAServerSocket();
    ::operator delete(memory);
}

void* TAServerSocket::operator new(std::size_t Size) { return ::operator new(Size); }

void TAServerSocket::operator delete(void* Memory) { ::operator delete(Memory); }

bool TAServerSocket::InsideOwnEvent() const
{
    return OnOwnThread() || std::find(tEntered.begin(), tEntered.end(), this) != tEntered.end();
}

void TAServerSocket::LeaveAndFreeIfLast(const std::function<void()>& Leave)
{
    bool last = false;
    SignalWaiters([&] {
        Leave();
        last = freeWhenDone_ && liveThreads_ == 0 && entries_ == 0;
    });
    if (last)
        Destroy(this);
}

void TAServerSocket::SetActive(bool Value) { SwitchActive(*this, Value); }

void TAServerSocket::Open()
{
    TEntry entry(*this);
    std::shared_ptr<TOsSocket> socket;
    {
        TCriticalSectionGuard guard(lock_);
        switch (StartOpen()) {
        case TOpenStart::Skip: return;
        case TOpenStart::Failed: break;
        case TOpenStart::Created: socket = socket_; break;
        }
    }
    if (!socket)
        return DoError(seSocketFailed, WSAGetLastError(), nullptr);
    // Outside the handle lock: OnServiceLookup and OnError are handlers.
    uint16_t port = 0;
    const TASocketError failure = FindPort(port) ? Prepare(*socket, port) : seInvalidService;
    if (failure != seNoError)
        return FailOpen(socket, failure);
    if (Type == stDatagram) {
        {
            TCriticalSectionGuard guard(lock_);
            if (socket_ != socket)
                return; // closed meanwhile
            active_ = true;
            receiveThread_ = new TAServerDatagramThread(this, socket);
            ThreadStarting();
            receiveThread_->Start();
        }
        DoListen();
    } else {
        OpenStream(socket);
    }
}

TASocketError TAServerSocket::Prepare(TOsSocket& Socket, uint16_t Port)
{
    TSocketAddress local{0, Port};
    // TCP servers are reopened on every change of the settings, while the connections of
    // the last run may linger in TIME_WAIT.
    if (!FindLocalAddress(local.Address) || (Type == stStream && !Socket.EnableAddressReuse()) || !Socket.Bind(local))
        return seInvalidLocalAddress;
    {
        TCriticalSectionGuard guard(lock_);
        localAddress_ = local;
    }
    return Socket.SetTimeouts(Timeout) ? seNoError : seTimeoutFailed;
}

// Active stays false.
void TAServerSocket::FailOpen(const std::shared_ptr<TOsSocket>& Socket, TASocketError Error,
                              TAServerClientSocket* Client)
{
    DoError(Error, WSAGetLastError(), Client);
    TCriticalSectionGuard guard(lock_);
    if (socket_ == Socket)
        CloseSocket();
}

void TAServerSocket::OpenStream(const std::shared_ptr<TOsSocket>& Socket)
{
    TASocketError failure = seNoError;
    {
        TCriticalSectionGuard guard(lock_);
        if (socket_ != Socket)
            return; // closed meanwhile
        if (!Socket->Listen(MaxListenBacklog()))
            failure = seListenFailed;
        else if (Mode == rmThreadBlocking) {
            active_ = true;
            listenThread_ = new TAServerListenThread(this, Socket);
            ThreadStarting();
            listenThread_->Start();
        } else if (Mode == rmNonBlocking) {
            const HWND window = MessageWindow([this](TMessage& Message) { WndProc(Message); });
            if (WSAAsyncSelect(*Socket, window, SocketMessage, FD_ACCEPT) != 0)
                failure = seSelectFailed;
            else
                active_ = true;
        }
    }
    if (failure != seNoError)
        return FailOpen(Socket, failure);
    DoListen();
    if (Mode == rmBlocking)
        WaitForOne(Socket);
}

// The blocking mode's one connection, on the calling thread.
void TAServerSocket::WaitForOne(const std::shared_ptr<TOsSocket>& Socket)
{
    auto client = std::make_shared<TAServerClientSocket>(this);
    const bool accepted = client->Init(*Socket); // Close from another thread ends the wait
    if (CurrentSocket() != Socket)
        return;
    if (!accepted)
        return FailOpen(Socket, seAcceptFailed, client.get());
    active_ = true;
    DoAccept(client);
}

// Every thread of the server is told to stop and the lists are emptied at once, so that
// from then on no event fires for a connection; the sockets are shut down to wake whoever
// waits on them; and only once the threads have ended are the connections freed, so that
// none touches a connection freed or a socket closed, or reports the closing as an error.
void TAServerSocket::Close()
{
    active_ = false;
    if (Designing())
        return;
    idleTimer_->SetEnabled(false);
    std::shared_ptr<TOsSocket> listener;
    std::vector<std::shared_ptr<TAServerClientThread>> threads; // let go after the wait below
    std::vector<std::shared_ptr<TAServerClientSocket>> clients;
    {
        TCriticalSectionGuard guard(lock_);
        TCriticalSectionGuard listGuard(listLock_);
        listener = std::move(socket_); // from here the server has no socket
        for (TThread* thread : {static_cast<TThread*>(listenThread_), static_cast<TThread*>(receiveThread_)})
            if (thread)
                thread->Terminate();
        threads = ClearThreads();
        for (const auto& thread : threads)
            thread->Terminate();
        clients = ClearClientSockets();
    }
    if (listener)
        listener->Shutdown();
    // Outside the server's locks: a connection's window waits for a handler of it still
    // running on its thread, which may want the lists.
    for (const auto& client : clients) {
        TCriticalSectionGuard guard(client->lock_);
        client->active_ = false;
        client->CloseSocket();
    }
    // On a thread of the server (a handler closing it, maybe on several threads at once) it
    // cannot wait for itself: the threads end by themselves, and nothing of theirs runs for
    // the connections any more.
    if (!OnOwnThread())
        WaitUntil([&] { return liveThreads_ == 0; });
} // the connections are freed, and the listening socket closes, when the last holder lets go

void TAServerSocket::DoListen()
{
    idleTimer_->SetInterval(IdleTickMs);
    idleTimer_->SetEnabled(AutoClose > 0);
    if (OnListen)
        OnListen(this);
}

void TAServerSocket::DoAccept(const std::shared_ptr<TAServerClientSocket>& Client)
{
    // Only the listen thread accepts in this mode: the count cannot pass the bound.
    if (Mode == rmThreadBlocking && MaxThreads > 0 && runningClientThreads_ >= MaxThreads) {
        ++refused_;
        return; // its socket closes with the listen thread's last hold on it
    }
    if (!AddClientSocket(Client))
        return; // Close began after the connection came: it goes unseen, and its socket closes
    Client->SetTimerVal(static_cast<int>(GetTickCount()));
    if (Mode == rmThreadBlocking) {
        // In the list, and announced, before it runs: a connection closed at once still
        // finds its thread.
        const auto thread = TAServerClientThread::Make(this, Client);
        AddClientThread(thread);
        ++runningClientThreads_;
        ThreadStarting();
        TAtScopeEnd start([&] { // also when OnThreadStart throws
            if (!active_)
                thread->Terminate(); // Close began after the connection came: it runs for nothing
            thread->self_ = thread;
            try {
                thread->Start();
            } catch (const EThread&) { // no thread to be had: the connection is dropped
                thread->self_.reset();
                ThreadEnded(thread.get());
                Client->Close();
            }
        });
        if (OnThreadStart)
            OnThreadStart(this, thread.get());
        return;
    }
    if (AcceptEvents(Client.get()))
        DoConnect(Client.get());
    else
        DoDisconnect(Client.get());
}

bool TAServerSocket::AcceptEvents(TAServerClientSocket* Client)
{
    if (OnAccept)
        OnAccept(this, Client);
    bool accept = true;
    if (OnAcceptEx)
        OnAcceptEx(this, Client, accept);
    return accept;
}

void TAServerSocket::DoConnect(TAServerClientSocket* Client)
{
    Client->SetTimerVal(static_cast<int>(GetTickCount()));
    if (OnClientConnect)
        OnClientConnect(this, Client);
}

void TAServerSocket::DoDisconnect(TAServerClientSocket* Client)
{
    std::shared_ptr<TAServerClientSocket> removed;
    std::shared_ptr<TAServerClientThread> thread;
    {
        TCriticalSectionGuard listGuard(listLock_);
        removed = DeleteClientSocket(Client);
        if (!removed)
            return; // dropped already
        thread = DeleteClientThread(GetClientThread(Client));
    }
    // The events fire with no lock held; the connection goes even when one of them throws.
    TAtScopeEnd drop([&] {
        if (thread)
            thread->Terminate();
        TCriticalSectionGuard guard(removed->lock_);
        removed->active_ = false;
        removed->CloseSocket();
    });
    if (thread && OnThreadEnd)
        OnThreadEnd(this, thread.get());
    if (thread)
        thread->Terminate();
    if (OnClientDisconnect)
        OnClientDisconnect(this, Client);
}

void TAServerSocket::DoRead(TAServerClientSocket* Client)
{
    Client->SetTimerVal(static_cast<int>(GetTickCount()));
    if (OnClientRead)
        OnClientRead(this, Client);
}

void TAServerSocket::DoWrite(TAServerClientSocket* Client)
{
    if (OnClientWrite)
        OnClientWrite(this, Client);
}

void TAServerSocket::DoDatagram(TAServerDatagramSocket& Client)
{
    Client.Reset();
    TAtScopeEnd drop([&] {
        if (!Client.SenderKnown()) {
            // Unread, it would be seen again and again.
            char unread;
            Client.ReceiveBuf(&unread, 1);
        }
    });
    if (OnDatagram)
        OnDatagram(this, &Client);
}

void TAServerSocket::DoError(TASocketError Error, int Code, TAServerClientSocket* Client)
{
    lastError_ = Code;
    if (OnError)
        OnError(this, Error, Code, WsaErrorText(Code), Client);
}

void TAServerSocket::HandleError(TAServerClientSocket* Client, TASocketError Error, int Code)
{
    DoError(Error, Code, Client);
    DoDisconnect(Client);
}

void TAServerSocket::HandleThreadError(TThread* Thread, TASocketError Error, int Code)
{
    const auto current = [&] {
        TCriticalSectionGuard guard(lock_);
        return Thread == listenThread_ || Thread == receiveThread_;
    };
    if (!current())
        return; // Close let go of it
    DoError(Error, Code, nullptr);
    TCriticalSectionGuard guard(lock_);
    if (Thread == listenThread_ || Thread == receiveThread_) {
        CloseSocket();
        active_ = false;
    }
}

bool TAServerSocket::Shielded(TAServerClientSocket* Client, const std::function<void()>& Step)
{
    try {
        Step();
        return true;
    } catch (...) {
        ReportException(std::current_exception(), Client);
        return false;
    }
}

void TAServerSocket::ReportException(const std::exception_ptr& Error, TAServerClientSocket* Client)
{
    const std::string text = ExceptionText(Error);
    try {
        if (OnError) {
            OnError(this, seNoError, 0, text, Client);
            return;
        }
    } catch (...) {
        std::fprintf(stderr, "A socket server's error handler failed: %s\n",
                     ExceptionText(std::current_exception()).c_str());
    }
    std::fprintf(stderr, "A socket server's handler failed: %s\n", text.c_str());
}

void TAServerSocket::IdleTick()
{
    TEntry entry(*this);
    const uint64_t limit = uint64_t(std::max(AutoClose, 0)) * 1000;
    for (;;) {
        std::shared_ptr<TAServerClientSocket> idle;
        {
            TCriticalSectionGuard listGuard(listLock_);
            const uint32_t now = GetTickCount();
            for (auto it = clients_.rbegin(); it != clients_.rend(); ++it)
                if (uint32_t(now - uint32_t((*it)->TimerVal())) > limit) { // wraps as the tick count does
                    idle = *it;
                    break;
                }
        }
        if (!idle)
            return;
        if (OnAutoClose)
            OnAutoClose(this, idle.get());
        DoDisconnect(idle.get());
    }
}

void TAServerSocket::WndProc(TMessage& Message)
{
    if (Message.Msg != SocketMessage || Designing())
        return;
    TEntry entry(*this);
    const auto listener = CurrentSocket();
    if (!listener || !IsCurrentNotification(*listener, Message) || WSAGETSELECTEVENT(Message.LParam) != FD_ACCEPT)
        return;
    if (const int error = WSAGETSELECTERROR(Message.LParam)) {
        DoError(seConnectFailed, error, nullptr);
        return;
    }
    auto client = std::make_shared<TAServerClientSocket>(this);
    if (client->Init(*listener))
        DoAccept(client);
    else if (WSAGetLastError() != WSAEWOULDBLOCK) // nothing waits any more: no failure
        DoError(seAcceptFailed, WSAGetLastError(), client.get());
}

int TAServerSocket::NumClients() const
{
    TCriticalSectionGuard listGuard(listLock_);
    return static_cast<int>(clients_.size());
}

int TAServerSocket::NumThreads() const
{
    TCriticalSectionGuard listGuard(listLock_);
    return static_cast<int>(threads_.size());
}

TAServerClientSocket* TAServerSocket::Clients(int Index) const
{
    TCriticalSectionGuard listGuard(listLock_);
    return Index >= 0 && Index < static_cast<int>(clients_.size()) ? clients_[static_cast<size_t>(Index)].get()
                                                                    : nullptr;
}

TAServerClientThread* TAServerSocket::GetClientThread(int Index) const
{
    TCriticalSectionGuard listGuard(listLock_);
    return Index >= 0 && Index < static_cast<int>(threads_.size()) ? threads_[static_cast<size_t>(Index)].get()
                                                                    : nullptr;
}

// Refused once Close has begun, as Close empties the list only once: a connection added
// after that would stay in it, open, with no thread to serve it.
bool TAServerSocket::AddClientSocket(const std::shared_ptr<TAServerClientSocket>& Client)
{
    TCriticalSectionGuard listGuard(listLock_);
    if (!active_)
        return false;
    clients_.push_back(Client);
    return true;
}

std::shared_ptr<TAServerClientSocket> TAServerSocket::DeleteClientSocket(TAServerClientSocket* Client)
{
    TCriticalSectionGuard listGuard(listLock_);
    auto it = std::find_if(clients_.begin(), clients_.end(), [&](const auto& c) { return c.get() == Client; });
    if (it == clients_.end())
        return nullptr;
    auto removed = std::move(*it);
    clients_.erase(it);
    return removed;
}

// The connections leave the list without events; the caller closes them.
std::vector<std::shared_ptr<TAServerClientSocket>> TAServerSocket::ClearClientSockets()
{
    TCriticalSectionGuard listGuard(listLock_);
    return std::exchange(clients_, {});
}

void TAServerSocket::AddClientThread(const std::shared_ptr<TAServerClientThread>& Thread)
{
    TCriticalSectionGuard listGuard(listLock_);
    threads_.push_back(Thread);
}

// The thread leaves the list; the caller holds it while it still needs it.
std::shared_ptr<TAServerClientThread> TAServerSocket::DeleteClientThread(TAServerClientThread* Thread)
{
    TCriticalSectionGuard listGuard(listLock_);
    auto it = std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t.get() == Thread; });
    if (it == threads_.end())
        return nullptr;
    auto removed = std::move(*it);
    threads_.erase(it);
    return removed;
}

std::vector<std::shared_ptr<TAServerClientThread>> TAServerSocket::ClearThreads()
{
    TCriticalSectionGuard listGuard(listLock_);
    return std::exchange(threads_, {});
}

TAServerClientThread* TAServerSocket::GetClientThread(const TAServerClientSocket* Client) const
{
    TCriticalSectionGuard listGuard(listLock_);
    auto it = std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t->Client() == Client; });
    return it == threads_.end() ? nullptr : it->get();
}

void TAServerSocket::ThreadStarting()
{
    SignalWaiters([this] { ++liveThreads_; });
}

// A thread's last step: it leaves the server's books, and the server may go.
void TAServerSocket::ThreadEnded(TThread* Thread)
{
    std::shared_ptr<TAServerClientThread> listed; // let go outside the locks
    auto* clientThread = dynamic_cast<TAServerClientThread*>(Thread);
    {
        TCriticalSectionGuard guard(lock_);
        if (listenThread_ == Thread)
            listenThread_ = nullptr;
        if (receiveThread_ == Thread)
            receiveThread_ = nullptr;
        listed = DeleteClientThread(clientThread);
    }
    if (clientThread)
        --runningClientThreads_;
    listed.reset();
    LeaveAndFreeIfLast([this] { --liveThreads_; });
}

bool TAServerSocket::OnOwnThread() const
{
    TThread* current = TThread::CurrentThread();
    if (auto* t = dynamic_cast<TAServerClientThread*>(current))
        return t->Server() == this;
    if (auto* t = dynamic_cast<TAServerListenThread*>(current))
        return t->Server() == this;
    if (auto* t = dynamic_cast<TAServerDatagramThread*>(current))
        return t->Server() == this;
    return false;
}

// ---- the threads ----

TAServerListenThread::TAServerListenThread(TAServerSocket* Server, std::shared_ptr<TOsSocket> Listener)
    : server_(Server), listener_(std::move(Listener))
{
    SetFreeOnTerminate(true);
}

TAServerListenThread::~TAServerListenThread() = default;

void TAServerListenThread::Execute()
{
    TAtScopeEnd ended([this] {
        listener_.reset(); // a server closed has let go of its port once Close returns
        server_->ThreadEnded(this);
    });
    bool reported = false; // a run of failures is reported once
    while (!Terminated() && server_->Active()) {
        auto client = std::make_shared<TAServerClientSocket>(server_);
        if (client->Init(*listener_)) {
            reported = false;
            server_->Shielded(nullptr, [&] { server_->DoAccept(client); });
            continue;
        }
        const int code = WSAGetLastError();
        if (Terminated() || code == 0 || code == WSAEINTR)
            continue;
        if (code == WSAEWOULDBLOCK) {
            server_->lastError_ = code;
        } else if (ListenerBroken(code)) {
            server_->HandleThreadError(this, seAcceptFailed, code);
            break;
        } else {
            // A client that reset before it was accepted, or a passing shortage: one
            // client must not stop the server.
            if (!reported)
                server_->DoError(seAcceptFailed, code, nullptr);
            reported = true;
            if (ResourceShortage(code))
                Sleep(AcceptBackOffMs);
        }
    }
}

TAServerDatagramThread::TAServerDatagramThread(TAServerSocket* Server, std::shared_ptr<TOsSocket> Socket)
    : server_(Server), socket_(std::move(Socket))
{
    SetFreeOnTerminate(true);
}

TAServerDatagramThread::~TAServerDatagramThread() = default;

// It takes what waits in batches and sleeps only when nothing waits, until a datagram comes or
// it is told to stop: no wake-ups while idle, few system calls under load.
void TAServerDatagramThread::Execute()
{
    TAtScopeEnd ended([this] {
        socket_.reset(); // a server closed has let go of its port once Close returns
        server_->ThreadEnded(this);
    });
    TDatagramBatch batch;
    TAServerDatagramSocket client(server_, socket_, &batch);
    while (!Terminated() && server_->Active()) {
        const int received = socket_->ReceiveBatch(batch);
        if (received < 0) {
            server_->HandleThreadError(this, seReceiveFailed, WSAGetLastError());
            break;
        }
        if (received == 0) {
            if (socket_->WaitReadable(-1, {&TerminateEvent()}) == TSocketWait::Failed) {
                server_->HandleThreadError(this, seSelectFailed, WSAGetLastError());
                break;
            }
            continue;
        }
        // An empty datagram is one too (standard Time and Daytime clients send them).
        while (batch.Left() > 0 && !Terminated())
            server_->Shielded(nullptr, [&] { server_->DoDatagram(client); });
    }
}

TAServerClientThread::TAServerClientThread(TAServerSocket* Server, std::shared_ptr<TAServerClientSocket> Client)
    : server_(Server), client_(std::move(Client)), socket_(client_->CurrentSocket())
{
}

std::shared_ptr<TAServerClientThread> TAServerClientThread::Make(TAServerSocket* Server,
                                                                 std::shared_ptr<TAServerClientSocket> Client)
{
    // The last holder frees it: on the thread itself by letting it free itself once Execute
    // has returned, elsewhere by deleting it (which waits for that).
    return std::shared_ptr<TAServerClientThread>(new TAServerClientThread(Server, std::move(Client)),
                                                 [](TAServerClientThread* Thread) {
                                                     if (TThread::CurrentThread() == Thread)
                                                         Thread->SetFreeOnTerminate(true);
                                                     else
                                                         delete Thread;
                                                 });
}

TAServerClientThread::~TAServerClientThread() = default;

void TAServerClientThread::Execute()
{
    TAtScopeEnd ended([this] {
        server_->ThreadEnded(this);
        self_.reset(); // the very last step: it may free this thread
    });
    TAServerClientSocket* client = client_.get();
    if (!Terminated() && !server_->Shielded(client, [this] { Serve(); }) && !Terminated())
        server_->Shielded(client, [&] { server_->DoDisconnect(client); });
}

void TAServerClientThread::Serve()
{
    TAServerClientSocket* client = client_.get();
    if (!server_->AcceptEvents(client)) {
        if (server_->Active())
            server_->DoDisconnect(client);
        return;
    }
    if (!Terminated())
        server_->DoConnect(client);
    if (!Terminated())
        server_->DoWrite(client);
    bool disconnect = false;
    while (!Terminated() && client->Active() && Round(disconnect)) {
    }
    // A thread told to stop, or a connection closed by a handler, leaves without a word.
    if (disconnect && !Terminated())
        server_->DoDisconnect(client);
}

// Without an OnClientWrite handler there is nothing to do between reads: the thread waits for
// data or the stop only.
bool TAServerClientThread::Round(bool& Disconnect)
{
    const bool writes = static_cast<bool>(server_->OnClientWrite);
    switch (socket_->WaitReadable(writes ? RoundWait : std::chrono::microseconds(-1), {&TerminateEvent()})) {
    case TSocketWait::Stopped: return false;
    case TSocketWait::Failed: Disconnect = true; return false;
    case TSocketWait::Timeout: break;
    case TSocketWait::Ready:
        if (socket_->BytesWaiting() <= 0) { // the peer closed
            Disconnect = true;
            return false;
        }
        if (Terminated())
            return false;
        server_->DoRead(client_.get());
        break;
    }
    if (!writes)
        return true;
    switch (socket_->WaitWritable(RoundWait, {&TerminateEvent()})) {
    case TSocketWait::Stopped: return false;
    case TSocketWait::Failed: Disconnect = true; return false;
    case TSocketWait::Timeout: break;
    case TSocketWait::Ready:
        if (!Terminated())
            server_->DoWrite(client_.get());
        break;
    }
    return true;
}
