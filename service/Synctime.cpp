// The synchronisation round of the client thread: the local network by an SNTP broadcast
// (anycast), or the servers of the host list in list order until one answers. Every step is
// logged, every server that does not answer and the first answer are reported through OnDateTime;
// each report is handled completely before the next server is asked.

#include "Clientthread.h"

#include "os/Winsock.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"

namespace {

// Host protocol code -> the time client's protocol and the service text of the log lines.
struct TProtocolName {
    TATimeProtocol Protocol;
    const char* Service;
};
constexpr TProtocolName Protocols[] = {
    {tpSntp, "SNTP"},        {tpTimeTcp, "Time TCP"},       {tpTimeUdp, "Time UDP"},
    {tpDayTimeTcp, "Daytime TCP"}, {tpDayTimeUdp, "Daytime UDP"}, {tpNist, "NIST"},
};

} // namespace

bool TTikkoraClientThread::SyncTime()
{
    const TClientSettings settings = ReadSettings();
    TATimeClient& client = *timeClient_;
    client.LocalIp = localIp_;

    // A query the client refuses leaves its last error in place; cleared before, a refusal shows.
    const auto query = [&] {
        WSASetLastError(0);
        client.SetError(esNoError);
        return system_.GetTime(client);
    };
    // The detail line and "Received time:" line and the report of an answer.
    const auto answered = [&](const std::string& Service, const std::string& Host, int Code) {
        if (Code == 0)
            LogSntp(4, Service, Host, "-->", &client.SntpData);
        else if (Code == 1 || Code == 2)
            Log(4, Service, Host, "-->", std::to_string(client.TimeValue));
        else if (Code >= 3 && Code <= 5)
            Log(4, Service, Host, "-->", client.ReceivedText);
        Log(2, Service, Host, "<--",
            "Received time: " + FormatDateTime("yyyy-mm-dd hh:nn:ss", client.UtcTime()) + " UTC");
        ReportDateTime(client.UtcTime(), Host, client.ServerAddress, Code, 0, "", Code == 0 ? &client.SntpData : nullptr);
        return true;
    };

    if (settings.Flags[fClientAnycast]) {
        Log(2, "", "", "<--", "Sending anycast request to local broadcast address");
        client.Protocol = tpAnycastSntp;
        const bool ok = query();
        const std::string host = client.ServerAddress;
        if (ok)
            return answered("SNTP", host, 0);
        ReportQueryFailure("SNTP", host, 0);
        return false;
    }

    if (settings.Flags[fProxyMode]) {
        client.ProxyHost = settings.ProxyAddr;
        client.ProxyPort = settings.ProxyPort;
        client.ProxyLogin = settings.ProxyLogin;
        client.ProxyPassword = settings.ProxyPassword;
    } else {
        client.ProxyHost.clear();
        client.ProxyPort = 0;
        client.ProxyLogin.clear();
        client.ProxyPassword.clear();
    }

    std::string service;
    for (const std::string& entry : settings.HostList) {
        // A stop request ends the round before the next server (the query itself is interrupted).
        if (Terminated())
            break;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string host = entry.substr(0, equals);
        client.Host = host;
        const int code = StrToIntDef(entry.substr(equals + 1), 0);
        // An unknown code keeps the protocol and the service text of the entry before.
        if (code >= 0 && code <= 5) {
            client.Protocol = Protocols[code].Protocol;
            service = Protocols[code].Service;
        }
        Log(2, service, host, "<--", "Requesting time from '" + host + "'");
        if (query())
            return answered(service, host, code);
        ReportQueryFailure(service, host, code);
    }
    return false;
}

void TTikkoraClientThread::ReportQueryFailure(const std::string& Service, const std::string& Host, int Mode)
{
    const TATimeClient& client = *timeClient_;
    int error = client.ErrorStatus();
    std::string text = client.LastErrorText();
    // A refused query (the client busy or listening) records no error; it is no answer either.
    if (error == esNoError) {
        error = QueryRefusedError;
        text = QueryRefusedText;
    }
    Log(1, Service, Host, "ERR", "[" + std::to_string(client.LastWsaError) + "] " + text);
    ReportDateTime(Now(), Host, client.ServerAddress, Mode, error, text, nullptr);
}
