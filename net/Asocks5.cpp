// The time client's way through a SOCKS version 5 proxy (RFC 1928) with user name and
// password login (RFC 1929): a CONNECT for TCP protocols, a UDP ASSOCIATE and the proxy's
// relay for UDP protocols.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "net/Atimeclient.h"
#include "base/Clock.h"
#include "os/SocketAddress.h"
#include "os/Winsock.h"
#include "rtl/ByteOrder.h"

namespace {

const char* const ProxyUnreachableText = "The given proxy server was unreachable";
const char* const ProxyTimedOutText = "The proxy server has timed out";
const char* const ProxyDeniedText = "The connection was denied by the proxy server";
const char* const ProxyLoginFailedText = "The proxy server login failed";

constexpr uint8_t SocksVersion = 5;
constexpr uint8_t MethodNone = 0x00;
constexpr uint8_t MethodLogin = 0x02;
constexpr uint8_t LoginVersion = 1;
constexpr uint8_t CommandConnect = 1;
constexpr uint8_t CommandUdpAssociate = 3;
constexpr uint8_t AddressIPv4 = 1;
constexpr uint8_t AddressName = 3;
constexpr uint8_t AddressIPv6 = 4;
// Every length in the messages is one byte.
constexpr size_t FieldLimit = 255;

void AppendPort(std::vector<uint8_t>& Message, uint16_t Port)
{
    Message.push_back(static_cast<uint8_t>(Port >> 8));
    Message.push_back(static_cast<uint8_t>(Port));
}

// A dotted address as type 01 and its 4 bytes, anything else as type 03 and the name.
void AppendAddress(std::vector<uint8_t>& Message, const std::string& Target)
{
    uint32_t address;
    if (ParseDottedAddress(Target, address)) {
        Message.push_back(AddressIPv4);
        for (int shift = 24; shift >= 0; shift -= 8)
            Message.push_back(static_cast<uint8_t>(address >> shift));
    } else {
        Message.push_back(AddressName);
        Message.push_back(static_cast<uint8_t>(Target.size()));
        Message.insert(Message.end(), Target.begin(), Target.end());
    }
}

// The bytes that the address of a reply or relayed datagram takes, from its type byte and
// (for names) its length byte; 0 for an unknown type.
size_t AddressLength(uint8_t Type, uint8_t NameLength)
{
    switch (Type) {
    case AddressIPv4: return 4;
    case AddressName: return 1 + size_t{NameLength};
    case AddressIPv6: return 16;
    default: return 0;
    }
}

} // namespace

bool Socks5UnwrapDatagram(std::span<const uint8_t> Datagram, std::span<const uint8_t>& Payload)
{
    // 00 00, fragment 00, the address, the port; fragments are not taken.
    if (Datagram.size() < 5 || Datagram[0] != 0 || Datagram[1] != 0 || Datagram[2] != 0)
        return false;
    const size_t address = AddressLength(Datagram[3], Datagram[4]);
    const size_t header = 4 + address + 2;
    if (address == 0 || Datagram.size() < header)
        return false;
    Payload = Datagram.subspan(header);
    return true;
}

bool TATimeClient::OpenSocks5Connection(TOsSocket& Proxy, const std::string& Target, uint16_t Port, bool Udp,
                                        TSocketAddress& Relay)
{
    // Nothing longer than a length byte can say goes out: it would be sent corrupted.
    if (ProxyLogin.size() > FieldLimit || ProxyPassword.size() > FieldLimit)
        return Fail(esProxyLoginFailed, ProxyLoginFailedText);
    if (Target.size() > FieldLimit)
        return Fail(esProxyDenied, ProxyDeniedText);

    if (!Proxy.Create(TSocketKind::Stream))
        return Fail(esSocketError);
    TSocketAddress proxy;
    if (ProxyPort < 1 || ProxyPort > 65535) {
        WSASetLastError(WSAEADDRNOTAVAIL);
        return Fail(esInvalidProxy, ProxyUnreachableText);
    }
    proxy.Port = static_cast<uint16_t>(ProxyPort);
    if (!ParseDottedAddress(ProxyHost, proxy.Address) && !ResolveHostName(ProxyHost, proxy.Address))
        return Fail(esInvalidProxy, ProxyUnreachableText);
    if (!Connect(Proxy, proxy))
        return Fail(esInvalidProxy, ProxyUnreachableText);

    const bool login = !ProxyLogin.empty();
    const std::array<uint8_t, 3> greeting{SocksVersion, 1, login ? MethodLogin : MethodNone};
    std::vector<uint8_t> reply;
    if (!Socks5Step(Proxy, greeting, 2, reply))
        return false;
    if (reply[0] != SocksVersion)
        return Socks5Denied();
    // A proxy that asks for no login gets none, also when one is configured.
    if (reply[1] == MethodLogin && login) {
        std::vector<uint8_t> message{LoginVersion, static_cast<uint8_t>(ProxyLogin.size())};
        message.insert(message.end(), ProxyLogin.begin(), ProxyLogin.end());
        message.push_back(static_cast<uint8_t>(ProxyPassword.size()));
        message.insert(message.end(), ProxyPassword.begin(), ProxyPassword.end());
        if (!Socks5Step(Proxy, message, 2, reply))
            return false;
        if (reply[1] != 0) {
            WSASetLastError(0);
            return Fail(esProxyLoginFailed, ProxyLoginFailedText);
        }
    } else if (reply[1] != MethodNone) {
        return Socks5Denied();
    }

    // A UDP association names the address the client will send from; ours is not known
    // yet, so it is all zeros (a proxy drops datagrams from any other sender than the one
    // named). The time server is named in each relayed datagram instead.
    std::vector<uint8_t> request{SocksVersion, Udp ? CommandUdpAssociate : CommandConnect, 0};
    if (Udp) {
        request.insert(request.end(), {AddressIPv4, 0, 0, 0, 0});
        AppendPort(request, 0);
    } else {
        AppendAddress(request, Target);
        AppendPort(request, Port);
    }
    // The reply is read to its exact length: what follows belongs to the time server.
    if (!Socks5Step(Proxy, request, 5, reply))
        return false;
    const size_t address = AddressLength(reply[3], reply[4]);
    if (reply[0] != SocksVersion || reply[1] != 0 || address == 0)
        return Socks5Denied();
    if (!Socks5Read(Proxy, reply, 4 + address + 2))
        return false;
    const std::span<const uint8_t> bound(reply.data() + 4, address);
    Relay.Port = static_cast<uint16_t>(reply[4 + address] << 8 | reply[4 + address + 1]);

    switch (reply[3]) {
    case AddressIPv4:
        // A proxy may answer 0.0.0.0 for "my own address".
        Relay.Address = FromBigEndian32(bound) != 0 ? FromBigEndian32(bound) : proxy.Address;
        ServerAddress = DottedAddress(Relay.Address);
        break;
    case AddressName: {
        const std::string name(bound.begin() + 1, bound.end());
        ServerAddress = name;
        if (Udp && !ParseDottedAddress(name, Relay.Address) && !ResolveHostName(name, Relay.Address))
            return Fail(esInvalidProxy, ProxyUnreachableText);
        break;
    }
    default: // IPv6: a relay this IPv4 client cannot reach
        Relay.Address = proxy.Address;
        if (Udp) {
            WSASetLastError(WSAEAFNOSUPPORT);
            return Fail(esInvalidProxy, ProxyUnreachableText);
        }
        ServerAddress = DottedAddress(proxy.Address);
        break;
    }
    return true;
}

bool TATimeClient::SendSocks5UdpData(TOsSocket& Socket, const TSocketAddress& Relay, const std::string& Destination,
                                     uint16_t Port, std::span<const uint8_t> Request)
{
    if (!Socket.Create(TSocketKind::Datagram))
        return Fail(esSocketError);
    if (!Socket.Bind({}))
        return Fail(esInvalidProxy, ProxyUnreachableText);
    std::vector<uint8_t> datagram{0, 0, 0};
    AppendAddress(datagram, Destination);
    AppendPort(datagram, Port);
    datagram.insert(datagram.end(), Request.begin(), Request.end());
    const int length = static_cast<int>(datagram.size());
    if (Socket.SendTo(datagram.data(), length, Relay) != length)
        return Fail(esInvalidProxy, ProxyUnreachableText);
    return true;
}

// Sends one message of the negotiation and reads at least Needed bytes of the reply.
bool TATimeClient::Socks5Step(TOsSocket& Proxy, std::span<const uint8_t> Message, size_t Needed,
                              std::vector<uint8_t>& Reply)
{
    for (size_t sent = 0; sent < Message.size();) {
        const int n = Proxy.Send(Message.data() + sent, static_cast<int>(Message.size() - sent));
        if (n <= 0)
            return Fail(esProxyTimeout, ProxyTimedOutText);
        sent += static_cast<size_t>(n);
    }
    Reply.clear();
    return Socks5Read(Proxy, Reply, Needed);
}

// Reads until Reply holds Needed bytes, never more, within one wait of AnswerTimeoutMs: a
// reply may come in pieces, and a short one must not be read past its end.
bool TATimeClient::Socks5Read(TOsSocket& Proxy, std::vector<uint8_t>& Reply, size_t Needed)
{
    const uint64_t deadline = GetTickCount64() + AnswerTimeoutMs;
    while (Reply.size() < Needed) {
        const uint64_t now = GetTickCount64();
        if (!WaitForSocket(Proxy, now >= deadline ? 0 : static_cast<int>(deadline - now)))
            return Fail(esProxyTimeout, ProxyTimedOutText);
        const size_t have = Reply.size();
        Reply.resize(Needed);
        const int n = Proxy.Receive(Reply.data() + have, static_cast<int>(Needed - have));
        Reply.resize(have + static_cast<size_t>(std::max(n, 0)));
        if (n <= 0) // failed, or the proxy closed before its reply was complete
            return Fail(esProxyTimeout, ProxyTimedOutText);
    }
    return true;
}

bool TATimeClient::Socks5Denied()
{
    WSASetLastError(0);
    return Fail(esProxyDenied, ProxyDeniedText);
}
