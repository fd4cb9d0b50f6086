#pragma once
// Named-pipe components: TAServerPipe publishes a pipe "\\.\pipe\NAME" and serves each client
// on a connection thread of its own; TAClientPipe connects to such a pipe. Both report through
// events. A pipe is a Unix-domain socket in the run-time folder (os/PipeNames.h): only this
// machine's pipes can be reached, and only by their owner's user (and root).
//
// Lifetimes: the server keeps its monitor and its connection threads and, when it is switched
// off or freed, stops them and waits for them, so none calls into a freed server. Neither
// component may be freed from one of its own event handlers (switching it off there is fine).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/PipeSocket.h"
#include "rtl/Component.h"
#include "rtl/Streams.h"
#include "rtl/Thread.h"

// peBufferFull, "Pipe buffer full": what arrived and was not taken outgrew MaxBufferLength; the
// connection ends.
enum TAPipeError { peBrokenPipe = 1, peAlreadyClosed, pePipeBusy, pePipeNotFound, peOpenFailed, peBufferFull };

class TAPipe;
class TAPipeMonitor;

using TAPipeEvent = std::function<void(TAPipe* Client)>;
using TAPipeErrorEvent = std::function<void(TObject* Sender, TAPipeError Error, const std::string& ErrorText)>;
using TAServerPipeErrorEvent =
    std::function<void(TObject* Sender, TAPipeError Error, const std::string& ErrorText, TAPipe* Client)>;

// The common base of the server and the client; not used by itself.
class TAClientServerPipe : public TComponent {
public:
    explicit TAClientServerPipe(TComponent* Owner) : TComponent(Owner) {}

    bool Active() const { return GetActive(); }
    virtual void SetActive(bool) {}
    virtual bool GetActive() const { return Handle() != 0; }
    // The open pipe's descriptor; 0 when none.
    int Handle() const { return handle_; }
    std::string PipeName; // without "\\.\pipe\"
    // The most bytes a connection keeps that have arrived and were not taken (ReceiveBuf,
    // ReceiveText): a peer that sends without end cannot fill the memory.
    int MaxBufferLength = 16 * 1024 * 1024;

    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    virtual void DoError(TObject*, TAPipeError, const std::string&) {}
    virtual void DoRead(TObject*) {}
    virtual void DoConnect(TObject*) {}
    virtual void DoDisconnect(TObject*) {}

protected:
    std::atomic<int> handle_{0};
};

class TAServerPipe : public TAClientServerPipe {
public:
    explicit TAServerPipe(TComponent* Owner);
    ~TAServerPipe() override;

    void SetActive(bool Value) override;
    bool GetActive() const override;

    TNotifyEvent OnListen;
    TAPipeEvent OnClientConnect;
    TAPipeEvent OnClientDisconnect;
    TAPipeEvent OnClientRead;
    TAServerPipeErrorEvent OnError;

    void DoListen();
    void DoError(TObject* Sender, TAPipeError Error, const std::string& ErrorText) override;
    void DoRead(TObject* Sender) override;
    void DoConnect(TObject* Sender) override;
    void DoDisconnect(TObject* Sender) override;

    // As many clients as Windows serves on one pipe; the next ones find it busy and wait for a
    // free instance (the client's WaitTimeOut).
    static constexpr int MaxInstances = 255;

private:
    friend class TAPipeMonitor;
    // A connection the monitor accepted; false when the server is going off.
    bool AddConnection(TAPipe* Client);
    int Connections() const { return connections_; }
    // Stops the monitor and the connections and waits for them (the one running the calling
    // code frees itself when it ends).
    void StopThreads();

    mutable std::mutex lock_;
    TAPipeMonitor* monitor_ = nullptr;
    std::vector<TAPipe*> clients_;
    std::atomic<int> connections_{0};
};

class TAClientPipe : public TAClientServerPipe {
public:
    explicit TAClientPipe(TComponent* Owner);
    ~TAClientPipe() override;

    const std::string& ServerName() const { return serverName_; }
    // Leading "\" and "/" are dropped.
    void SetServer(const std::string& Value);
    // How long an opening waits for a free instance of a busy pipe (the server's default
    // time-out on Windows), in ms.
    int WaitTimeOut = 60000;

    void SetActive(bool Value) override;

    TNotifyEvent OnConnect;
    TNotifyEvent OnConnecting;
    TNotifyEvent OnDisconnect;
    TNotifyEvent OnRead;
    TAPipeErrorEvent OnError;

    void DoError(TObject* Sender, TAPipeError Error, const std::string& ErrorText) override;
    void DoRead(TObject* Sender) override;
    void DoConnect(TObject* Sender) override;
    void DoDisconnect(TObject* Sender) override;

    // Through the open connection; without one each fires error 2 and returns 0 (or "").
    int SendBuf(const void* Buffer, int Count);
    int SendText(const std::string& Text);
    int SendStream(TStream& Stream);
    int ReceiveBuf(void* Buffer, int Count);
    int ReceiveLength();
    std::string ReceiveText();

private:
    // Opens the pipe into Socket, waiting for a free instance when it is busy; fires the
    // opening events and errors.
    bool OpenPipe(TPipeSocket& Socket);
    // The reader, held while an operation uses it; null (after error 2) when closed. The last
    // holder frees it (a reader let go on its own thread frees itself when it ends).
    std::shared_ptr<TAPipe> ReaderOrError();

    std::string serverName_;
    std::mutex lock_;
    std::shared_ptr<TAPipe> reader_;
};

// One active server's listener: one waiting instance at a time; each client gets a TAPipe.
class TAPipeMonitor : public TThread {
public:
    explicit TAPipeMonitor(TAServerPipe* Server) : server_(Server) {}

protected:
    void Execute() override;

private:
    TAServerPipe* server_;
};

// One open connection and its reader loop: what arrives is kept in the buffer and announced
// to the owner; the receiving operations take it from there, from any thread.
class TAPipe : public TThread {
public:
    // Handle 0 takes the owner's Handle. The connection is closed when the thread ends.
    TAPipe(TAClientServerPipe* Owner, int Handle, const std::string& RemoteName);

    // Asks the thread to end; the connection ends with it.
    void Close();
    // The client's user name as the server sees it; empty on the client side.
    std::string GetRemoteName() const { return remoteName_; }

    // The bytes written. A broken pipe fires error 1 and closes this connection; a send that
    // the end of this connection cut short (Close, or its reader ending) fires nothing.
    int SendBuf(const void* Buffer, int Count);
    int SendText(const std::string& Text);
    // From the start of the stream in chunks of 4096 bytes; the bytes written.
    int SendStream(TStream& Stream);
    // Takes up to Count bytes of what has arrived.
    int ReceiveBuf(void* Buffer, int Count);
    int ReceiveLength() const;
    // Everything that has arrived, each 4096-byte chunk read as text up to its first zero byte.
    std::string ReceiveText();

    TAClientServerPipe* OwnerPipe() const { return owner_; }

protected:
    void Execute() override;

private:
    TAClientServerPipe* owner_;
    const std::string remoteName_;
    TPipeSocket socket_;
    std::mutex sendLock_;  // one send at a time, and none while the connection is closed
    std::mutex closeLock_; // Close never reaches a descriptor closed (and reused) under it
    mutable std::mutex bufferLock_;
    std::vector<uint8_t> buffer_;
};
