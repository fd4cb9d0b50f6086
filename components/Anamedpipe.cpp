#include "Anamedpipe.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include "base/Clock.h"
#include "os/PipeNames.h"

namespace {

constexpr int ChunkSize = 4096;
const char* const BrokenText = "Pipe is broken";
const char* const ClosedText = "Pipe already closed";
const char* const BusyText = "Pipe busy";
const char* const NotFoundText = "Pipe not found";
const char* const OpenFailedText = "Cannot open pipe";
const char* const BufferFullText = "Pipe buffer full";

// A pipe instance that cannot be made is tried again after a pause that grows to this.
constexpr int FirstRetryMs = 100;
constexpr int LongestRetryMs = 5000;
// A client waiting for a free instance of a busy pipe tries again this often.
constexpr int BusyRetryMs = 50;

// Stops a thread and frees it once it has ended: waits for it, or, when it runs the calling
// code, lets it free itself.
void Free(TThread* Thread)
{
    if (TThread::CurrentThread() == Thread) {
        Thread->Terminate();
        Thread->SetFreeOnTerminate(true);
    } else {
        delete Thread; // terminates it and waits for it
    }
}

} // namespace

// ---- TAPipe

TAPipe::TAPipe(TAClientServerPipe* Owner, int Handle, const std::string& RemoteName)
    : owner_(Owner), remoteName_(RemoteName)
{
    socket_.Attach(Handle != 0 ? Handle : Owner->Handle());
}

void TAPipe::Close()
{
    Terminate();
    std::lock_guard lock(closeLock_);
    socket_.Shutdown(); // a send under way ends as well
}

void TAPipe::Execute()
{
    std::array<uint8_t, ChunkSize> chunk;
    for (;;) {
        int received = 0;
        const TPipeResult result = socket_.Receive(chunk.data(), ChunkSize, received, {&TerminateEvent()});
        if (result == TPipeResult::Stopped || Terminated())
            break;
        if (result == TPipeResult::Done && received > 0) {
            bool full;
            {
                std::lock_guard lock(bufferLock_);
                full = buffer_.size() + static_cast<size_t>(received) > static_cast<size_t>(std::max(owner_->MaxBufferLength, 0));
                if (!full)
                    buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + received);
            }
            if (full) { // the other end sends faster than this one takes: the connection ends
                owner_->DoError(this, peBufferFull, BufferFullText);
                break;
            }
            owner_->DoRead(this);
            continue;
        }
        // The other end gone is a disconnect; any other failure ends the connection with one error.
        if (result == TPipeResult::Closed)
            owner_->DoError(this, peAlreadyClosed, ClosedText);
        else if (result != TPipeResult::Done && result != TPipeResult::Broken)
            owner_->DoError(this, peBrokenPipe, BrokenText);
        break;
    }
    // The connection ends with its reader: a send still waiting for the other end to read
    // returns (and lets go of the send lock), also when that end waits for this one.
    Close();
    {
        std::scoped_lock lock(sendLock_, closeLock_);
        socket_.Close();
    }
    owner_->DoDisconnect(this);
}

int TAPipe::SendBuf(const void* Buffer, int Count)
{
    std::unique_lock lock(sendLock_);
    if (!socket_.IsOpen()) {
        lock.unlock();
        owner_->DoError(this, peAlreadyClosed, ClosedText);
        return 0;
    }
    if (Count <= 0)
        return 0;
    int sent = 0;
    const TPipeResult result = socket_.Send(Buffer, Count, sent);
    lock.unlock();
    if (Terminated())
        return sent; // this end closed the connection meanwhile: no fault of the other end
    if (result == TPipeResult::Broken) {
        owner_->DoError(this, peBrokenPipe, BrokenText);
        Close(); // this connection only
    } else if (result == TPipeResult::Closed) {
        owner_->DoError(this, peAlreadyClosed, ClosedText);
    }
    return sent;
}

int TAPipe::SendText(const std::string& Text) { return SendBuf(Text.data(), static_cast<int>(Text.size())); }

int TAPipe::SendStream(TStream& Stream)
{
    Stream.SetPosition(0);
    std::array<char, ChunkSize> chunk;
    int total = 0;
    while (Stream.Position() < Stream.Size()) {
        const int read = static_cast<int>(Stream.Read(chunk.data(), ChunkSize));
        if (read <= 0)
            break;
        const int sent = SendBuf(chunk.data(), read);
        total += sent;
        if (sent < read)
            break;
    }
    return total;
}

int TAPipe::ReceiveBuf(void* Buffer, int Count)
{
    std::lock_guard lock(bufferLock_);
    const int taken = std::max(0, std::min(Count, static_cast<int>(buffer_.size())));
    std::copy_n(buffer_.begin(), taken, static_cast<uint8_t*>(Buffer));
    buffer_.erase(buffer_.begin(), buffer_.begin() + taken);
    return taken;
}

int TAPipe::ReceiveLength() const
{
    std::lock_guard lock(bufferLock_);
    return static_cast<int>(buffer_.size());
}

std::string TAPipe::ReceiveText()
{
    std::string text;
    std::array<char, ChunkSize> chunk;
    for (int taken; (taken = ReceiveBuf(chunk.data(), ChunkSize)) > 0;)
        text.append(chunk.data(), std::find(chunk.data(), chunk.data() + taken, '\0'));
    return text;
}

// ---- TAPipeMonitor

// Windows gives a pipe MaxInstances instances; a client that finds none free is told the pipe is
// busy and waits. Here every client the kernel lets in is taken, so the kernel lets in only as
// many as instances are free: the listening backlog shrinks with each connection, and the client
// that takes the last instance is taken with the path made busy first, so that none comes in
// after it to be dropped.
void TAPipeMonitor::Execute()
{
    std::string path;
    const bool named = PipeSocketPath(server_->PipeName, path);
    TPipeSocket listener;
    int retryMs = FirstRetryMs;
    bool reported = false;
    while (!Terminated()) {
        const int free = TAServerPipe::MaxInstances - server_->Connections();
        if (free <= 0) {
            listener.Hide();
            Sleep(BusyRetryMs); // every instance in use: clients find the pipe busy meanwhile
            continue;
        }
        // Room for free - 1 waiting clients: one more than the number, less the one taken next.
        const int backlog = std::max(free - 2, 0);
        if (!listener.IsOpen()) {
            if (!named || listener.Listen(path, backlog) != TPipeResult::Done) {
                if (!std::exchange(reported, true))
                    server_->DoError(server_, peOpenFailed, OpenFailedText);
                Sleep(retryMs);
                retryMs = std::min(retryMs * 2, LongestRetryMs);
                continue;
            }
            reported = false;
            retryMs = FirstRetryMs;
        } else if (!listener.SetBacklog(backlog) || !listener.Reveal()) {
            listener.StopListening(); // made again above, with the pause of a failure
            continue;
        }
        const TPipeResult ready = listener.WaitForClient({&TerminateEvent()});
        if (ready == TPipeResult::Stopped)
            break;
        if (ready != TPipeResult::Done) {
            listener.StopListening();
            continue;
        }
        if (free == 1 && !listener.Hide()) {
            listener.StopListening();
            continue;
        }
        TPipeSocket client;
        const TPipeResult accepted = listener.Accept(client);
        if (accepted == TPipeResult::Busy || accepted == TPipeResult::Denied)
            continue;
        if (accepted != TPipeResult::Done) {
            listener.StopListening();
            continue;
        }
        const std::string user = UserNameOf(client.PeerUid());
        auto* pipe = new TAPipe(server_, client.Detach(), user);
        if (!server_->AddConnection(pipe)) {
            delete pipe;
            break;
        }
        pipe->Start();
        server_->DoConnect(pipe);
    }
}

// ---- TAServerPipe

TAServerPipe::TAServerPipe(TComponent* Owner) : TAClientServerPipe(Owner) {}

TAServerPipe::~TAServerPipe() { StopThreads(); }

void TAServerPipe::SetActive(bool Value)
{
    if (Designing())
        return;
    if (!Value)
        return StopThreads();
    {
        std::lock_guard lock(lock_);
        if (monitor_)
            return;
        monitor_ = new TAPipeMonitor(this);
    }
    monitor_->Start();
    DoListen();
}

bool TAServerPipe::GetActive() const
{
    std::lock_guard lock(lock_);
    return monitor_ != nullptr;
}

void TAServerPipe::StopThreads()
{
    TAPipeMonitor* monitor;
    std::vector<TAPipe*> clients;
    {
        std::lock_guard lock(lock_);
        monitor = std::exchange(monitor_, nullptr);
        clients = std::move(clients_);
        clients_.clear();
    }
    if (monitor)
        Free(monitor);
    for (TAPipe* client : clients)
        client->Close();
    for (TAPipe* client : clients)
        Free(client);
}

bool TAServerPipe::AddConnection(TAPipe* Client)
{
    std::vector<TAPipe*> finished;
    {
        std::lock_guard lock(lock_);
        if (!monitor_)
            return false;
        auto done = std::stable_partition(clients_.begin(), clients_.end(), [](TAPipe* c) { return !c->Finished(); });
        finished.assign(done, clients_.end());
        clients_.erase(done, clients_.end());
        clients_.push_back(Client);
        ++connections_;
    }
    for (TAPipe* client : finished)
        delete client;
    return true;
}

void TAServerPipe::DoListen()
{
    if (OnListen)
        OnListen(this);
}

void TAServerPipe::DoError(TObject* Sender, TAPipeError Error, const std::string& ErrorText)
{
    if (OnError)
        OnError(this, Error, ErrorText, dynamic_cast<TAPipe*>(Sender));
}

void TAServerPipe::DoRead(TObject* Sender)
{
    if (OnClientRead)
        OnClientRead(static_cast<TAPipe*>(Sender));
}

void TAServerPipe::DoConnect(TObject* Sender)
{
    if (OnClientConnect)
        OnClientConnect(static_cast<TAPipe*>(Sender));
}

void TAServerPipe::DoDisconnect(TObject* Sender)
{
    --connections_;
    if (OnClientDisconnect)
        OnClientDisconnect(static_cast<TAPipe*>(Sender));
}

// ---- TAClientPipe

TAClientPipe::TAClientPipe(TComponent* Owner) : TAClientServerPipe(Owner) {}

TAClientPipe::~TAClientPipe()
{
    std::shared_ptr<TAPipe> reader;
    {
        std::lock_guard lock(lock_);
        reader = std::move(reader_);
    }
    if (reader)
        reader->Close();
}

void TAClientPipe::SetServer(const std::string& Value)
{
    const size_t start = Value.find_first_not_of("\\/");
    serverName_ = start == std::string::npos ? std::string() : Value.substr(start);
}

bool TAClientPipe::OpenPipe(TPipeSocket& Socket)
{
    if (OnConnecting)
        OnConnecting(this);
    std::string path;
    if (!IsLocalPipeServer(serverName_) || !PipeSocketPath(PipeName, path)) {
        DoError(this, peOpenFailed, OpenFailedText);
        return false;
    }
    TPipeResult result = Socket.Connect(path);
    if (result == TPipeResult::Busy) {
        // Wait for a free instance; when one comes, the pipe is opened again.
        const uint64_t deadline = GetTickCount64() + static_cast<uint64_t>(std::max(WaitTimeOut, 0));
        while (result == TPipeResult::Busy && GetTickCount64() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(BusyRetryMs));
            result = Socket.Connect(path);
        }
        if (result == TPipeResult::Busy) {
            DoError(this, pePipeBusy, BusyText);
            return false;
        }
        if (OnConnecting)
            OnConnecting(this);
    }
    if (result == TPipeResult::Done)
        return true;
    if (result == TPipeResult::NotFound)
        DoError(this, pePipeNotFound, NotFoundText);
    else
        DoError(this, peOpenFailed, OpenFailedText);
    return false;
}

void TAClientPipe::SetActive(bool Value)
{
    if (Designing())
        return;
    if (Value && handle_ == 0) {
        TPipeSocket socket;
        if (!OpenPipe(socket))
            return;
        std::shared_ptr<TAPipe> reader;
        {
            std::lock_guard lock(lock_);
            handle_ = socket.Detach();
            reader = reader_ = std::shared_ptr<TAPipe>(new TAPipe(this, 0, ""), Free);
        }
        reader->Start();
        DoConnect(this);
    } else if (!Value && handle_ != 0) {
        std::shared_ptr<TAPipe> reader;
        {
            std::lock_guard lock(lock_);
            reader = std::move(reader_);
            handle_ = 0;
        }
        if (reader)
            reader->Close();
        reader.reset();
        DoDisconnect(this);
    }
}

std::shared_ptr<TAPipe> TAClientPipe::ReaderOrError()
{
    std::shared_ptr<TAPipe> reader;
    {
        std::lock_guard lock(lock_);
        reader = reader_;
    }
    if (!reader)
        DoError(this, peAlreadyClosed, ClosedText);
    return reader;
}

int TAClientPipe::SendBuf(const void* Buffer, int Count)
{
    const auto reader = ReaderOrError();
    return reader ? reader->SendBuf(Buffer, Count) : 0;
}

int TAClientPipe::SendText(const std::string& Text)
{
    const auto reader = ReaderOrError();
    return reader ? reader->SendText(Text) : 0;
}

int TAClientPipe::SendStream(TStream& Stream)
{
    const auto reader = ReaderOrError();
    return reader ? reader->SendStream(Stream) : 0;
}

int TAClientPipe::ReceiveBuf(void* Buffer, int Count)
{
    const auto reader = ReaderOrError();
    return reader ? reader->ReceiveBuf(Buffer, Count) : 0;
}

int TAClientPipe::ReceiveLength()
{
    const auto reader = ReaderOrError();
    return reader ? reader->ReceiveLength() : 0;
}

std::string TAClientPipe::ReceiveText()
{
    const auto reader = ReaderOrError();
    return reader ? reader->ReceiveText() : std::string();
}

void TAClientPipe::DoError(TObject*, TAPipeError Error, const std::string& ErrorText)
{
    if (OnError)
        OnError(this, Error, ErrorText);
}

void TAClientPipe::DoRead(TObject*)
{
    if (OnRead)
        OnRead(this);
}

void TAClientPipe::DoConnect(TObject*)
{
    if (OnConnect)
        OnConnect(this);
}

void TAClientPipe::DoDisconnect(TObject* Sender)
{
    if (Sender != this) { // the reader ends: the server closed, or the pipe broke
        std::shared_ptr<TAPipe> ending;
        {
            std::lock_guard lock(lock_);
            if (!reader_ || Sender != reader_.get())
                return; // a reader this client has let go already
            ending = std::move(reader_);
            handle_ = 0;
        }
    }
    if (OnDisconnect)
        OnDisconnect(this);
}
