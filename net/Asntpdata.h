#pragma once
// The 48-byte SNTP packet (RFC 2030): building a client request, decoding an answer into
// typed fields, and the round-trip delay, local clock offset and server time of an answer.

#include <cstdint>
#include <span>
#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"

constexpr int SntpPacketSize = 48;

enum TASntpLeapIndicator : uint8_t { liNoWarning, liLastMinute61, liLastMinute59, liAlarm };
enum TASntpMode : uint8_t { smUnknown, smSymActive, smSymPassive, smClient, smServer, smBroadcast };
enum TASntpStratum : uint8_t { ssUnspecified, ssPrimary, ssSecondary, ssUnknown };

// NTP timestamps: seconds since 1900-01-01 UTC and a binary fraction, big-endian, first era
// only. Writes 8 bytes at Offset, dropping what lies below the millisecond; nothing when they
// do not fit the buffer. TASntpData::ReadTimeStamp reads them back.
void WriteTimeStamp(std::span<uint8_t> Buffer, int Offset, TDateTime Value);

class TASntpData : public TObject {
public:
    using TPacket = std::span<uint8_t, SntpPacketSize>;
    using TConstPacket = std::span<const uint8_t, SntpPacketSize>;

    // Fills a client request (leap 0, version 3, mode 3, transmit time now) into a packet
    // whose bytes 4..39 are left as the caller has them.
    void EncodeRequest(TPacket Buffer);
    // True for a server answer or a broadcast; any other mode refreshes only DestTimeStamp,
    // LeapIndicator, Version and Mode.
    bool DecodePacket(TConstPacket Buffer);
    // The same for a packet heard while listening, which arrived at HeardAt (UTC): sent in
    // answer to no request of ours, its originate and receive timestamps do not refer to this
    // client, so its transmit timestamp alone tells the server's time. The offset is
    // T3 - HeardAt and the round-trip delay 0; DateTime is still the server's time now.
    bool DecodePacket(TConstPacket Buffer, TDateTime HeardAt);

    // The timestamp at Offset of the buffer (0 when its 8 bytes do not fit); with withFraction
    // false the 4-byte seconds field alone.
    static TDateTime ReadTimeStamp(std::span<const uint8_t> Buffer, int Offset, bool withFraction);
    // A local date-time in UTC, by the time-zone rule in force now.
    static TDateTime LocalToUtc(TDateTime Value);

    TASntpLeapIndicator LeapIndicator() const { return leapIndicator_; }
    TASntpMode Mode() const { return mode_; }
    TASntpStratum Stratum() const { return stratum_; }
    int Version() const { return version_; }
    int64_t RoundTripDelay() const { return roundTripDelay_; }
    // Positive when the server's clock is ahead of the local one.
    int64_t LocalClockOffset() const { return localClockOffset_; }
    double Precision() const { return precision_; }
    double RootDelay() const { return rootDelay_; }
    double RootDisp() const { return rootDisp_; }
    uint32_t PollInterval() const { return pollInterval_; }
    const std::string& RefID() const { return refID_; }
    TDateTime InitTimeStamp() const { return initTimeStamp_; }
    TDateTime RefTimeStamp() const { return refTimeStamp_; }
    TDateTime OrigTimeStamp() const { return origTimeStamp_; }
    TDateTime RecTimeStamp() const { return recTimeStamp_; }
    TDateTime TransTimeStamp() const { return transTimeStamp_; }
    TDateTime DestTimeStamp() const { return destTimeStamp_; }
    // The server's time (UTC) at the moment the answer was decoded.
    TDateTime DateTime() const { return dateTime_; }

private:
    bool Decode(TConstPacket Buffer, const TDateTime* HeardAt);

    TASntpLeapIndicator leapIndicator_ = liNoWarning;
    TASntpMode mode_ = smUnknown;
    TASntpStratum stratum_ = ssUnspecified;
    int version_ = 0;
    int64_t roundTripDelay_ = 0;
    int64_t localClockOffset_ = 0;
    double precision_ = 0;
    double rootDelay_ = 0;
    double rootDisp_ = 0;
    uint32_t pollInterval_ = 0;
    std::string refID_;
    TDateTime initTimeStamp_ = 0;
    TDateTime refTimeStamp_ = 0;
    TDateTime origTimeStamp_ = 0;
    TDateTime recTimeStamp_ = 0;
    TDateTime transTimeStamp_ = 0;
    TDateTime destTimeStamp_ = 0;
    TDateTime dateTime_ = 0;
};
