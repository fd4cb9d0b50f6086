#include "Asntpdata.h"

#include <cmath>

#include "base/Clock.h"
#include "rtl/ByteOrder.h"

namespace {

bool Fits(size_t size, int offset) { return offset >= 0 && static_cast<size_t>(offset) + 8 <= size; }

TASntpMode ModeOf(int bits) { return bits >= 1 && bits <= 5 ? static_cast<TASntpMode>(bits) : smUnknown; }

TASntpStratum StratumOf(uint8_t stratum)
{
    if (stratum == 0)
        return ssUnspecified;
    if (stratum == 1)
        return ssPrimary;
    return stratum <= 15 ? ssSecondary : ssUnknown;
}

} // namespace

void WriteTimeStamp(std::span<uint8_t> Buffer, int Offset, TDateTime Value)
{
    if (!Fits(Buffer.size(), Offset))
        return;
    const int64_t ms = DateTimeToNtpMs(Value);
    ToBigEndian32(static_cast<uint32_t>(ms / 1000), Buffer.subspan(static_cast<size_t>(Offset)));
    ToBigEndian32(static_cast<uint32_t>(((ms % 1000) << 32) / 1000), Buffer.subspan(static_cast<size_t>(Offset) + 4));
}

TDateTime TASntpData::ReadTimeStamp(std::span<const uint8_t> Buffer, int Offset, bool withFraction)
{
    if (!Fits(Buffer.size(), Offset))
        return 0;
    const size_t at = static_cast<size_t>(Offset);
    int64_t ms = static_cast<int64_t>(FromBigEndian32(Buffer.subspan(at))) * 1000;
    // The fraction counts down to the millisecond. Writing a time drops up to 124/125 of a
    // fraction unit, so 992/1000 of a unit (under a nanosecond) is added back first: a time we
    // wrote, such as our request's transmit time echoed as the originate time, reads back
    // exactly instead of one millisecond early.
    if (withFraction)
        ms += (static_cast<int64_t>(FromBigEndian32(Buffer.subspan(at + 4))) * 1000 + 992) >> 32;
    return NtpMsToDateTime(ms);
}

TDateTime TASntpData::LocalToUtc(TDateTime Value)
{
    TTimeZoneInformation zone;
    const int bias = GetTimeZoneInformation(zone) == TIME_ZONE_ID_DAYLIGHT ? zone.Bias + zone.DaylightBias
                                                                           : zone.Bias + zone.StandardBias;
    return IncMilliSecond(Value, static_cast<int64_t>(bias) * 60000);
}

void TASntpData::EncodeRequest(TPacket Buffer)
{
    Buffer[0] = 0x1B;
    Buffer[1] = Buffer[2] = Buffer[3] = 0;
    // UTC straight from the clock: the same value as LocalToUtc(Now()), without a race at a
    // daylight-saving switch.
    initTimeStamp_ = NowUTC();
    WriteTimeStamp(Buffer, 40, initTimeStamp_);
}

bool TASntpData::DecodePacket(TConstPacket Buffer) { return Decode(Buffer, nullptr); }

bool TASntpData::DecodePacket(TConstPacket Buffer, TDateTime HeardAt) { return Decode(Buffer, &HeardAt); }

bool TASntpData::Decode(TConstPacket Buffer, const TDateTime* HeardAt)
{
    destTimeStamp_ = NowUTC();
    leapIndicator_ = static_cast<TASntpLeapIndicator>(Buffer[0] >> 6);
    const int version = (Buffer[0] >> 3) & 7;
    version_ = version == 3 || version == 4 ? version : 0;
    mode_ = ModeOf(Buffer[0] & 7);
    if (mode_ != smServer && mode_ != smBroadcast)
        return false;

    stratum_ = StratumOf(Buffer[1]);
    pollInterval_ = Buffer[2] < 32 ? uint32_t{1} << Buffer[2] : 0;
    precision_ = std::ldexp(1.0, static_cast<int8_t>(Buffer[3])) * 1000;
    rootDelay_ = FromBigEndian32(Buffer.subspan(4)) / 65536.0 * 1000;
    rootDisp_ = FromBigEndian32(Buffer.subspan(8)) / 65536.0 * 1000;

    switch (stratum_) {
    case ssUnspecified:
    case ssPrimary:
        refID_.assign(reinterpret_cast<const char*>(&Buffer[12]), 4); // a reference code, zero bytes included
        break;
    case ssSecondary:
        if (version_ == 3)
            refID_ = std::to_string(Buffer[12]) + "." + std::to_string(Buffer[13]) + "." + std::to_string(Buffer[14]) +
                     "." + std::to_string(Buffer[15]);
        else if (version_ == 4)
            // The low 32 bits of the reference's last transmit time: a UTC time, shown as it is.
            refID_ = FormatDateTime("yyyy-mm-dd hh:nn:ss", NtpMsToDateTime(int64_t{FromBigEndian32(Buffer.subspan(12))} * 1000));
        else
            refID_ = "N/A";
        break;
    case ssUnknown: break; // keeps the previous text
    }

    refTimeStamp_ = ReadTimeStamp(Buffer, 16, true);
    origTimeStamp_ = ReadTimeStamp(Buffer, 24, true);
    recTimeStamp_ = ReadTimeStamp(Buffer, 32, true);
    transTimeStamp_ = ReadTimeStamp(Buffer, 40, true);

    const int64_t t1 = DateTimeToMilliseconds(origTimeStamp_);
    const int64_t t2 = DateTimeToMilliseconds(recTimeStamp_);
    const int64_t t3 = DateTimeToMilliseconds(transTimeStamp_);
    const int64_t t4 = DateTimeToMilliseconds(destTimeStamp_);
    if (HeardAt) {
        roundTripDelay_ = 0;
        localClockOffset_ = t3 - DateTimeToMilliseconds(*HeardAt);
    } else {
        roundTripDelay_ = (t4 - t1) - (t3 - t2);
        localClockOffset_ = ((t2 - t1) + (t3 - t4)) / 2;
    }
    dateTime_ = IncMilliSecond(destTimeStamp_, localClockOffset_);
    return true;
}
