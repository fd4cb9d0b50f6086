/*
 * Runs one outgoing connection: Open makes the socket under the handle lock, Prepare resolves and
 * binds it, and the mode then picks a worker thread, window notifications or a connect on the
 * calling thread. The steps that run after the lock was let go check socket_ again, as a Close
 * meanwhile may have closed it. The worker reaches the client only through callbacks, which change
 * nothing once thread_ no longer names it, and the workers_ count lets the destructor wait until
 * the last worker has made its final call.
 */
#include "Aclientsocket.h"

#include <chrono>
#include <utility>

#include "os/AsyncSelect.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"
#include "rtl/MainThread.h"

namespace {

using namespace std::chrono_literals;

// How long each round of a worker waits for its socket to become readable, then writable.
constexpr auto RoundWait = 500us;

// Read, write, connect and close.
constexpr long ClientEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

// An unassigned handler is skipped.
void Fire(const TNotifyEvent& Event, TObject* Sender)
{
    if (Event)
        Event(Sender);
}

} // namespace

TAClientSocket::TAClientSocket(TComponent* Owner) : TAAbstractClientSocket(Owner) {}

TAClientSocket::~TAClientSocket()
{
    // Destroyed first, so that no notification reaches this object while it is torn down.
    DestroyMessageWindow();
    {
        TCriticalSectionGuard guard(lock_);
        if (thread_)
            std::exchange(thread_, nullptr)->Terminate();
        CloseSocket();
        active_ = false;
    }
    // The worker's last step, WorkerEnded, still touches this object, so it must not be freed
    // before workers_ is back to 0.
    WaitUntil([this] { return workers_ == 0; });
}

void TAClientSocket::SetActive(bool Value) { SwitchActive(*this, Value); }

void TAClientSocket::Open()
{
    std::shared_ptr<TOsSocket> socket;
    {
        TCriticalSectionGuard guard(lock_);
        switch (StartOpen()) {
        case TOpenStart::Skip: return;
        case TOpenStart::Failed: return ReportError(seSocketFailed);
        case TOpenStart::Created: break;
        }
        // A copy held apart from socket_, so that the mode's step below can tell whether a Close
        // changed it.
        socket = socket_;
        // On failure Prepare has already reported the error and closed the socket.
        if (!Prepare())
            return;
    }
    Fire(OnConnecting, this);
    switch (Mode) {
    case rmThreadBlocking: StartWorker(socket); break;
    case rmNonBlocking: StartNonBlocking(); break;
    case rmBlocking: ConnectBlocking(socket); break;
    }
}

bool TAClientSocket::Prepare()
{
    uint16_t port;
    if (!FindPort(port)) {
        FailOpen(seInvalidService);
        return false;
    }
    uint32_t address;
    if (!FindHostAddress(Address.empty() ? Host : Address, address, OnHostLookup)) {
        FailOpen(seRemoteHostNotFound);
        return false;
    }
    remoteAddress_ = {address, port};
    if (!UseIp.empty()) {
        // Port 0 lets the system pick the local port; UseIp fixes only the address.
        if (!FindLocalAddress(localAddress_.Address) || !socket_->Bind({localAddress_.Address, 0})) {
            FailOpen(seInvalidLocalAddress);
            return false;
        }
    }
    if (!socket_->SetTimeouts(Timeout)) {
        FailOpen(seTimeoutFailed);
        return false;
    }
    return true;
}

// Under the handle lock: reports a failed step and closes the socket, so that the next
// Open starts afresh.
void TAClientSocket::FailOpen(TASocketError Error)
{
    ReportError(Error);
    CloseSocket();
}

void TAClientSocket::StartWorker(const std::shared_ptr<TOsSocket>& Socket)
{
    TCriticalSectionGuard guard(lock_);
    // Open let go of the lock before OnConnecting, so a Close in between leaves socket_ different
    // from the socket Open made.
    if (socket_ != Socket)
        return; // closed meanwhile
    // The callbacks capture this, which the destructor keeps alive by waiting for workers_.
    auto* thread = new TAClientThread(this, Socket, remoteAddress_);
    thread->ConnectCallback = [this](TAClientThread* t) { WorkerConnected(t); };
    thread->DisconnectCallback = [this](TAClientThread* t) { WorkerDisconnected(t); };
    thread->ReadCallback = [this](TAClientThread*) { DoRead(); };
    thread->WriteCallback = [this](TAClientThread*) { DoWrite(); };
    thread->ErrorCallback = [this](TAClientThread* t) { WorkerFailed(t); };
    thread->TerminateCallback = [this](TAClientThread* t) { WorkerTerminated(t); };
    thread->SetFreeOnTerminate(true);
    thread_ = thread;
    // Counted before Start, so that the destructor waits for this worker even when it ends before
    // this call returns.
    SignalWaiters([this] { ++workers_; });
    thread->Start();
}

bool TAClientSocket::StartNonBlocking()
{
    TCriticalSectionGuard guard(lock_);
    if (!socket_)
        return false;
    // Notifications for the events below arrive at this window as SocketMessage and go to WndProc.
    const HWND window = MessageWindow([this](TMessage& Message) { WndProc(Message); });
    if (WSAAsyncSelect(*socket_, window, SocketMessage, ClientEvents) != 0) {
        FailOpen(seSelectFailed);
        return false;
    }
    // The outcome comes as the connect notification, also when it is known at once.
    if (!socket_->StartConnect(remoteAddress_)) {
        FailOpen(seConnectFailed);
        return false;
    }
    return true;
}

void TAClientSocket::ConnectBlocking(const std::shared_ptr<TOsSocket>& Socket)
{
    // Outside the lock, so that Close from another thread can cut the wait short.
    const bool connected = Socket->Connect(remoteAddress_, ConnectTimeoutMs, {CallerTerminateEvent()});
    {
        TCriticalSectionGuard guard(lock_);
        // A Close during the wait changed socket_: neither a failure nor OnConnect is reported.
        if (socket_ != Socket)
            return; // closed meanwhile
        if (!connected)
            return FailOpen(seConnectFailed);
    }
    // DoConnect takes the lock itself and checks the socket again.
    DoConnect();
}

void TAClientSocket::Close()
{
    TCriticalSectionGuard guard(lock_);
    if (socket_) {
        if (thread_)
            std::exchange(thread_, nullptr)->Terminate();
        CloseSocket();
        // exchange clears active_ and tells whether it was set, so OnDisconnect fires once per
        // connection.
        if (active_.exchange(false))
            Fire(OnDisconnect, this); // under the lock, as the handle is
    }
    active_ = false;
}

void TAClientSocket::DoConnect()
{
    {
        // A Close on another thread since the connect succeeded leaves the socket closed.
        TCriticalSectionGuard guard(lock_);
        if (!socket_)
            return;
        // Set under the lock, so that a Close, which reads it under the same lock, fires
        // OnDisconnect for this connection.
        active_ = true;
    }
    Fire(OnConnect, this);
}

void TAClientSocket::DoDisconnect() { Close(); }

void TAClientSocket::DoRead() { Fire(OnRead, this); }

void TAClientSocket::DoWrite() { Fire(OnWrite, this); }

void TAClientSocket::WndProc(TMessage& Message)
{
    if (Message.Msg != SocketMessage || Designing())
        return;
    const auto socket = CurrentSocket();
    if (!socket || !IsCurrentNotification(*socket, Message))
        return; // about a socket closed since
    const int error = WSAGETSELECTERROR(Message.LParam);
    // Only nonzero codes are kept, so lastError_ holds the last failure seen.
    if (error != 0)
        lastError_ = error;
    switch (WSAGETSELECTEVENT(Message.LParam)) {
    case FD_READ:
        if (error != 0)
            DoError(seReceiveFailed);
        else if (ReceiveLength() > 0)
            DoRead();
        break;
    case FD_WRITE:
        if (error != 0)
            DoError(seSendFailed);
        else
            DoWrite();
        break;
    case FD_CONNECT:
        if (error == 0) {
            DoConnect();
        } else {
            // A failed connect is reported and its socket closed; active_ is left alone and no
            // OnDisconnect fires.
            DoError(seConnectFailed);
            TCriticalSectionGuard guard(lock_);
            CloseSocket();
        }
        break;
    case FD_CLOSE: {
        // A graceful close clears active_ before OnDisconnect; a failed one reports an error
        // instead; both close the socket.
        if (error == 0) {
            active_ = false;
            Fire(OnDisconnect, this);
        } else {
            DoError(seClosingFailed);
        }
        TCriticalSectionGuard guard(lock_);
        CloseSocket();
        break;
    }
    }
}

// Compares pointers only; callers hold the handle lock that guards thread_.
bool TAClientSocket::IsCurrentWorker(const TAClientThread* Thread) const { return Thread == thread_; }

void TAClientSocket::WorkerConnected(TAClientThread* Thread)
{
    {
        // Checked under the lock, while DoConnect runs after it is let go, as it takes the lock
        // itself.
        TCriticalSectionGuard guard(lock_);
        if (!IsCurrentWorker(Thread))
            return;
    }
    DoConnect();
}

void TAClientSocket::WorkerDisconnected(TAClientThread* Thread)
{
    TCriticalSectionGuard guard(lock_);
    if (IsCurrentWorker(Thread))
        DoDisconnect();
}

void TAClientSocket::WorkerFailed(TAClientThread* Thread)
{
    TCriticalSectionGuard guard(lock_);
    if (!IsCurrentWorker(Thread))
        return;
    // The worker's code and level are copied before Close lets go of it.
    lastError_ = Thread->LastError;
    DoError(Thread->ErrorLevel);
    Close();
}

void TAClientSocket::WorkerTerminated(TAClientThread* Thread)
{
    TCriticalSectionGuard guard(lock_);
    if (!IsCurrentWorker(Thread))
        return;
    // Forgotten before Close, so that Close does not Terminate the thread that is already ending.
    thread_ = nullptr;
    Close();
}

void TAClientSocket::WorkerEnded()
{
    SignalWaiters([this] { --workers_; });
}

TAClientThread::TAClientThread(TAClientSocket* Client, std::shared_ptr<TOsSocket> Socket, TSocketAddress Remote)
    : client_(Client), socket_(std::move(Socket)), remote_(Remote)
{
}

TAClientThread::~TAClientThread() = default;

void TAClientThread::Call(const TCallback& Callback)
{
    // Once the thread is told to stop, no callback through here reaches the client.
    if (Callback && !Terminated())
        Callback(this);
}

void TAClientThread::Execute()
{
    // Waiting on the thread's own terminate event lets Terminate cut the connect short.
    if (socket_->Connect(remote_, ConnectTimeoutMs, {&TerminateEvent()})) {
        Call(ConnectCallback);
        // A first write callback follows the connect, before any wait.
        Call(WriteCallback);
        while (!Terminated() && client_->Active() && Round()) {
        }
    } else {
        LastError = WSAGetLastError();
        ErrorLevel = seConnectFailed;
        Call(ErrorCallback);
    }
    // Called even after Terminate, unlike those through Call: WorkerTerminated itself ignores a
    // worker that Close has let go of.
    if (TerminateCallback)
        TerminateCallback(this);
    client_->WorkerEnded(); // the last touch of the client: its destructor waits for this
}

bool TAClientThread::Round()
{
    // Each of the two waits lasts at most RoundWait; Stopped means the terminate event was set,
    // and the loop ends without a callback.
    switch (socket_->WaitReadable(RoundWait, {&TerminateEvent()})) {
    case TSocketWait::Stopped: return false;
    case TSocketWait::Failed: Call(DisconnectCallback); return false;
    case TSocketWait::Timeout: break;
    case TSocketWait::Ready:
        if (socket_->BytesWaiting() <= 0) { // the peer closed
            Call(DisconnectCallback);
            return false;
        }
        Call(ReadCallback);
        break;
    }
    switch (socket_->WaitWritable(RoundWait, {&TerminateEvent()})) {
    case TSocketWait::Stopped: return false;
    case TSocketWait::Failed: Call(DisconnectCallback); return false;
    case TSocketWait::Timeout: break;
    // A socket that stays writable gives a write callback every round.
    case TSocketWait::Ready: Call(WriteCallback); break;
    }
    return true;
}
