// What a handler of a socket server may do on the thread it runs on, while the main thread
// closes or frees the server: each kind of server and running mode against each action, under
// a watchdog that fails the case instead of hanging.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "LoopbackPeers.h"
#include "net/Asocket.h"
#include "rtl/Application.h"
#include "rtl/Thread.h"

namespace {

using namespace std::chrono_literals;

enum Kind { StreamThreads, StreamMessages, StreamBlocking, Datagram };
enum Action { Throw, Close, TwoCloses, Synchronize, SendToMain, FreeOwner, FreeServer, FreeBoth };

const char* const KindNames[] = {"StreamThreads", "StreamMessages", "StreamBlocking", "Datagram"};
const char* const ActionNames[] = {"Throw",     "Close",      "TwoCloses", "Synchronize",
                                   "SendToMain", "FreeOwner", "FreeServer", "FreeBoth"};

// Ends the test program with a message when the case is not done within a minute: a deadlock
// fails the run instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(std::string Case)
        : thread_([this, Case] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, 60s, [this] { return dismissed_; })) {
                  std::fprintf(stderr, "%s hangs\n", Case.c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            dismissed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool dismissed_ = false;
    std::thread thread_;
};

// Frees itself with its owner, the server, and says so.
class FreedProbe : public TComponent {
public:
    FreedProbe(TComponent* Owner, std::atomic<bool>& Freed) : TComponent(Owner), freed_(Freed) {}
    ~FreedProbe() override { freed_ = true; }

private:
    std::atomic<bool>& freed_;
};

// Waits (on any thread) until Condition holds, as handlers and helper threads do.
void SpinUntil(const std::function<bool()>& Condition)
{
    while (!Condition())
        std::this_thread::yield();
}

class HandlerActions : public testing::TestWithParam<std::tuple<Kind, Action>> {
protected:
    Kind kind = std::get<0>(GetParam());
    Action action = std::get<1>(GetParam());
    TApplication app{nullptr};
    HWND mainWindow = AllocateHWnd([this](TMessage& Message) { Message.Result = ++sentToMain; });
    TComponent* owner = new TComponent(nullptr);
    TAServerSocket* server = new TAServerSocket(owner);
    std::atomic<bool> serverFreed{false};
    std::atomic<int> entered{0};      // handlers that began
    std::atomic<int> returned{0};     // handlers that came back (not by an exception)
    std::atomic<bool> closing{false}; // the main thread is about to close the server
    std::atomic<int> sentToMain{0};
    std::atomic<bool> synchronized{false};
    std::atomic<bool> freedInHandler{false};
    std::atomic<bool> listening{false};
    std::mutex errorsMutex;
    std::vector<std::string> errors;

    void TearDown() override
    {
        delete owner;
        DeallocateHWnd(mainWindow);
    }

    bool OnHandlerThread() const { return kind == StreamThreads || kind == Datagram; }
    // Waiting for the main thread is tried where the old lock was held: in OnClientDisconnect.
    bool OnDisconnect() const
    {
        return (action == Synchronize || action == SendToMain) && (kind == StreamThreads || kind == StreamMessages);
    }
    int Handlers() const { return action == TwoCloses && kind == StreamThreads ? 2 : 1; }

    void Act()
    {
        ++entered;
        switch (action) {
        case Throw: throw std::runtime_error("handler failed");
        case Close: server->Close(); break;
        case TwoCloses:
            if (Handlers() == 2)
                SpinUntil([&] { return entered == 2; }); // both handlers close together
            else
                closing = true; // a helper thread closes meanwhile
            server->Close();
            break;
        case Synchronize:
            if (OnHandlerThread())
                SpinUntil([&] { return closing.load(); });
            TThread::Synchronize([&] { synchronized = true; });
            break;
        case SendToMain:
            if (OnHandlerThread())
                SpinUntil([&] { return closing.load(); });
            SendMessage(mainWindow, WM_USER, 0, 0);
            break;
        case FreeOwner:
            delete std::exchange(owner, nullptr);
            break;
        case FreeServer:
            delete server;
            freedInHandler = true;
            if (OnHandlerThread())
                SpinUntil([&] { return closing.load(); }); // still inside while the owner is freed
            break;
        case FreeBoth: // the handler frees the server while the owner is being freed
            if (OnHandlerThread())
                SpinUntil([&] { return closing.load(); });
            delete server;
            break;
        }
        ++returned;
    }

    void Open()
    {
        new FreedProbe(server, serverFreed);
        server->UseIp = "127.0.0.1";
        server->Port = ClosedPort();
        server->Type = kind == Datagram ? stDatagram : stStream;
        server->Mode = kind == StreamMessages ? rmNonBlocking : kind == StreamBlocking ? rmBlocking : rmThreadBlocking;
        server->OnError = [this](TObject*, TASocketError Error, int, const std::string& Text, TAServerClientSocket*) {
            std::lock_guard lock(errorsMutex);
            errors.push_back(std::to_string(Error) + ":" + Text);
        };
        server->OnListen = [this](TObject*) { listening = true; };
        (OnDisconnect() ? server->OnClientDisconnect : server->OnClientConnect) =
            [this](TObject*, TAServerClientSocket*) { Act(); };
        server->OnDatagram = [this](TObject*, TAServerDatagramSocket* Client) {
            char buffer[16];
            Client->ReceiveBuf(buffer, sizeof buffer);
            Act();
        };
    }
};

TEST_P(HandlerActions, TheServerGoesOnOrClosesAndIsFreedWithoutHanging)
{
    Watchdog watchdog(std::string(KindNames[kind]) + "/" + ActionNames[action]);
    Open();
    const uint16_t port = static_cast<uint16_t>(server->Port);
    std::vector<std::unique_ptr<TOsSocket>> clients;
    auto connect = [&] {
        for (int i = 0; i < Handlers(); ++i) {
            clients.push_back(std::make_unique<TOsSocket>());
            if (kind == Datagram) {
                clients.back()->Create(TSocketKind::Datagram);
                clients.back()->SendTo("x", 1, {Loopback, port});
            } else {
                clients.back()->Create(TSocketKind::Stream);
                clients.back()->Connect({Loopback, port}, 2000);
                if (OnDisconnect())
                    clients.back()->Close();
            }
        }
    };
    std::thread helper; // the second closer of TwoCloses where the handler runs on this thread
    if (action == TwoCloses && !OnHandlerThread())
        helper = std::thread([&] {
            SpinUntil([&] { return closing.load(); });
            server->Close();
        });

    std::string raised;
    std::thread client; // connects while Open waits on this thread for it
    try {
        if (kind == StreamBlocking) {
            client = std::thread([&] {
                SpinUntil([&] { return listening.load(); });
                connect();
            });
            server->Open();
        } else {
            server->Open();
            ASSERT_TRUE(server->Active());
            connect();
            ASSERT_TRUE(PumpUntil([&] { return entered == Handlers(); }, 20000));
        }
    } catch (const std::runtime_error& e) {
        raised = e.what(); // a handler on this thread throws to its caller, the message loop
    }
    for (std::thread* t : {&client, &helper})
        if (t->joinable())
            t->join();

    switch (action) {
    case Throw:
        if (OnHandlerThread()) {
            ASSERT_TRUE(PumpUntil([&] {
                std::lock_guard lock(errorsMutex);
                return !errors.empty();
            }, 20000));
            std::lock_guard lock(errorsMutex);
            EXPECT_EQ(errors.front(), std::to_string(seNoError) + ":handler failed");
        } else {
            EXPECT_EQ(raised, "handler failed");
        }
        if (kind == StreamThreads) { // the connection whose handler threw is dropped
            EXPECT_TRUE(PumpUntil([&] { return server->NumClients() == 0 && server->NumThreads() == 0; }, 20000));
        }
        break;
    case Close:
    case TwoCloses:
        EXPECT_TRUE(PumpUntil([&] { return returned == Handlers(); }, 20000));
        EXPECT_FALSE(server->Active());
        EXPECT_EQ(server->NumClients(), 0);
        EXPECT_EQ(server->NumThreads(), 0);
        break;
    case Synchronize:
    case SendToMain:
        closing = true;
        delete std::exchange(owner, nullptr); // Close waits for the handler, which waits for this thread
        EXPECT_TRUE(serverFreed);
        EXPECT_EQ(returned, 1);
        if (action == Synchronize)
            EXPECT_TRUE(synchronized);
        else
            EXPECT_EQ(sentToMain, 1);
        break;
    case FreeOwner:
        EXPECT_TRUE(PumpUntil([&] { return serverFreed.load(); }, 20000));
        EXPECT_EQ(returned, 1);
        break;
    case FreeServer: // the owner must not free the server a second time
        ASSERT_TRUE(PumpUntil([&] { return freedInHandler.load(); }, 20000));
        closing = true;
        delete std::exchange(owner, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return serverFreed.load(); }, 20000));
        EXPECT_TRUE(PumpUntil([&] { return returned == 1; }, 20000));
        break;
    case FreeBoth:
        closing = true;
        delete std::exchange(owner, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return serverFreed.load(); }, 20000));
        EXPECT_TRUE(PumpUntil([&] { return returned == 1; }, 20000));
        break;
    }
    EXPECT_TRUE(raised.empty() || action == Throw) << raised;
}

INSTANTIATE_TEST_SUITE_P(KindsAndActions, HandlerActions,
                         testing::Combine(testing::Values(StreamThreads, StreamMessages, StreamBlocking, Datagram),
                                          testing::Values(Throw, Close, TwoCloses, Synchronize, SendToMain,
                                                          FreeOwner, FreeServer, FreeBoth)),
                         [](const testing::TestParamInfo<HandlerActions::ParamType>& Info) {
                             return std::string(KindNames[std::get<0>(Info.param)]) + "_" +
                                    ActionNames[std::get<1>(Info.param)];
                         });

} // namespace
