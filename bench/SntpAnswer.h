#pragma once
// The handler the datagram benchmarks give their server: it answers an SNTP request as an SNTP
// server does (read the request, mode 4, the request's transmit time as originate, the receive
// and transmit times now), with no logging.

#include <array>
#include <cstring>

#include "net/Asntpdata.h"
#include "net/Asocket.h"

inline void AnswerSntp(TObject*, TAServerDatagramSocket* Client)
{
    std::array<uint8_t, SntpPacketSize> packet{};
    if (Client->ReceiveBuf(packet.data(), SntpPacketSize) < 0)
        return;
    const TDateTime now = NowUTC();
    std::memcpy(&packet[24], &packet[40], 8);
    packet[0] = 0x1C;
    packet[1] = 2;
    WriteTimeStamp(packet, 32, now);
    WriteTimeStamp(packet, 40, now);
    Client->SendBuf(packet.data(), SntpPacketSize);
}
