#pragma once
// A client thread run for the tests: passes of 1 ms on settings of the test's own, the Internet
// connection and the time servers scripted; what it logs, reports and asks is recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "os/Winsock.h"
#include "service/Clientthread.h"

struct TReport {
    std::string HostName, HostAddr;
    int Mode, ErrorCode;
    std::string ErrorText;
    bool HasData;
    bool operator==(const TReport&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TReport& R)
{
    return Out << "{" << R.HostName << "," << R.HostAddr << "," << R.Mode << "," << R.ErrorCode << ","
               << R.ErrorText << "," << R.HasData << "}";
}

// How a scripted server behaves.
enum TServer { Dead, Answers, Refuses };

// Runs a client thread with passes of 1 ms on settings of the test's own, with the Internet
// connection and the time servers scripted, and records what it logs, reports and asks.
class ClientThreadRun {
public:
    ClientThreadRun()
    {
        Settings.Flags.reset();
        Settings.HostList().Clear();
    }

    TATikkoraSettings Settings;
    bool Connected = false;
    std::map<std::string, TServer> Servers; // by host; any other host is dead
    // Runs in OnUpdate of every pass (counted from 1), as the worker's registry poll does.
    std::function<void(TTikkoraClientThread& Thread, int Pass)> EachPass;
    // Runs when the thread has been made, before it starts.
    std::function<void(TTikkoraClientThread& Thread)> Started;

    int Pass = 0;
    std::vector<int> QueriedInPass; // 0: the start-up round
    std::vector<std::string> Queried;
    std::vector<std::string> ProxyAtQuery; // host:port:login of the time client's proxy
    std::vector<std::string> LogLines;     // level|service|host|topic|text
    std::vector<TReport> Reports;

    // Runs the thread for the start-up round and Passes passes.
    void Run(int Passes)
    {
        TTikkoraClientThread::TSystem system;
        system.PassMilliseconds = 1;
        system.IsInternetConnected = [this] { return Connected; };
        system.GetTime = [this](TATimeClient& Client) { return Query(Client); };
        auto thread = std::make_unique<TTikkoraClientThread>([this](const TSettingsRead& Read) { Read(Settings); },
                                                             system);
        TTikkoraClientThread* self = thread.get();
        thread->SetFreeOnTerminate(false);
        thread->OnUpdate = [&, self](TObject*) {
            ++Pass;
            if (EachPass)
                EachPass(*self, Pass);
            if (Pass > Passes)
                self->Terminate(); // this pass asks nobody, and the loop ends after it
        };
        thread->OnLog = [&, self](TObject* Sender, int Level, const std::string& Service, const std::string& Host,
                                  const std::string& Topic, const std::string& Text) {
            EXPECT_EQ(Sender, self);
            LogLines.push_back(std::to_string(Level) + "|" + Service + "|" + Host + "|" + Topic + "|" + Text);
        };
        thread->OnLogSntp = [&](TObject*, int Level, const std::string& Service, const std::string& Host,
                                const std::string& Topic, const TASntpData* Data) {
            EXPECT_NE(Data, nullptr);
            LogLines.push_back(std::to_string(Level) + "|" + Service + "|" + Host + "|" + Topic + "|(packet)");
        };
        thread->OnDateTime = [&](TObject*, TDateTime, const std::string& HostName, const std::string& HostAddr,
                                 int Mode, int ErrorCode, const std::string& ErrorText, const TASntpData* Data) {
            Reports.push_back({HostName, HostAddr, Mode, ErrorCode, ErrorText, Data != nullptr});
        };
        if (Started)
            Started(*thread);
        thread->Start();
        thread->WaitFor();
        EXPECT_EQ(thread->FatalException(), nullptr);
    }

private:
    bool Query(TATimeClient& Client)
    {
        const std::string host = Client.Protocol == tpAnycastSntp ? "(anycast)" : Client.Host;
        QueriedInPass.push_back(Pass);
        Queried.push_back(host);
        ProxyAtQuery.push_back(Client.ProxyHost + ":" + std::to_string(Client.ProxyPort) + ":" + Client.ProxyLogin);
        const auto server = Servers.find(host);
        switch (server == Servers.end() ? Dead : server->second) {
        case Refuses:
            return false; // as a busy client does: nothing recorded
        case Answers:
            Client.ServerAddress = "192.0.2.7";
            Client.ReceivedText = "a daytime text";
            Client.CalcTime(uint32_t{3'978'000'000});
            return Client.TimeValid();
        case Dead:
            break;
        }
        Client.ServerAddress = "192.0.2.9";
        WSASetLastError(WSAECONNREFUSED);
        Client.SetError(esConnectFailed);
        return false;
    }
};
