/*
 * Checks how a clock status is kept as one binary registry value, "ClockStatus" under the settings
 * key. The value is a 248-byte record: a 200-byte host text, a 20-byte address text, then 28 bytes
 * of little-endian numbers and flags. Each test starts from a fresh state folder and reads or
 * writes the raw value through the fixture's registry object, so the bytes Save writes and the
 * bytes Load accepts can both be checked exactly. Load takes records up to 248 bytes and reads
 * numbers a short record lacks as zero. It raises on a longer record or another type, leaving the
 * object as it was.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "os/Registry.h"
#include "rtl/Exceptions.h"
#include "rtl/Strings.h"
#include "settings/Data.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

// Writes each byte as two hex digits, so a record compares against a readable layout; the bytes
// 0x24 0xFA give "24FA".
std::string Hex(const std::string& Bytes)
{
    std::string text;
    for (unsigned char c : Bytes)
        text += IntToHex(c, 2);
    return text;
}

class ClockStatus : public testing::Test {
protected:
    void SetUp() override
    {
        UseFreshStateFolder();
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
    }

    // Returns the stored bytes unchanged and checks their type is binary, the only type Load
    // accepts.
    std::string StoredRecord()
    {
        TRegValueData value;
        EXPECT_TRUE(reg.OpenKeyReadOnly(SettingsKey) && reg.ReadRawValue("ClockStatus", value));
        EXPECT_EQ(value.Type, REG_BINARY);
        return value.Data;
    }

    // Writes a value of any type and size, creating the key, so a test can plant records Save
    // would never write.
    void Store(const TRegValueData& Value)
    {
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteRawValue("ClockStatus", Value);
    }

    TRegistry reg;
};

TEST_F(ClockStatus, SavesTheGoldenRecord)
{
    TATikkoraClockStatus status;
    status.Host = "ntp.example.org";
    status.Addr = "192.0.2.1";
    status.Mode = 3;
    status.Leap = 1;
    status.Diff = -1500;
    status.Sync = true;
    status.DateTime = 46000.25;
    ASSERT_TRUE(status.Save());

    const std::string record = StoredRecord();
    // 200 + 20 text bytes, then Mode, Leap, Diff, flags and reserved as 4 bytes each and DateTime
    // as 8: 220 + 28 = 248.
    ASSERT_EQ(record.size(), 248u);
    EXPECT_EQ(record.substr(0, 200), "ntp.example.org" + std::string(185, '\0'));
    EXPECT_EQ(record.substr(200, 20), "192.0.2.1" + std::string(11, '\0'));
    // Numbers are stored lowest byte first: Diff -1500 is 0xFFFFFA24, written as 24 FA FF FF.
    EXPECT_EQ(Hex(record.substr(220)), "03000000"         // Mode
                                       "01000000"         // Leap
                                       "24FAFFFF"         // Diff -1500
                                       "000000000876E640" // 46000.25
                                       "01000000"         // flags: Sync
                                       "00000000");       // reserved

    // With Sync cleared the flag word is zero, so the last 8 bytes (flags and reserved) are all
    // zero.
    status.Sync = false;
    ASSERT_TRUE(status.Save());
    EXPECT_EQ(Hex(StoredRecord().substr(240)), "0000000000000000");
}

TEST_F(ClockStatus, TheStoredValueIsTheRecordType)
{
    // Zero-initialised so the texts end in zero bytes and the Save below can give the same record
    // byte for byte.
    TATikkoraClockRecord written{};
    std::strcpy(written.Host, "time.example.net");
    std::strcpy(written.Addr, "198.51.100.7");
    written.Mode = 5;
    written.Leap = 3;
    written.Diff = 250;
    written.DateTime = 46368.5;
    written.Flags = 1;
    Store({REG_BINARY, std::string(reinterpret_cast<const char*>(&written), sizeof written)});

    TATikkoraClockStatus status;
    status.Load();
    EXPECT_EQ(status.Host, "time.example.net");
    EXPECT_EQ(status.Addr, "198.51.100.7");
    EXPECT_EQ(status.Mode, 5);
    EXPECT_EQ(status.Leap, 3);
    EXPECT_EQ(status.Diff, 250);
    EXPECT_EQ(status.DateTime, 46368.5);
    EXPECT_TRUE(status.Sync);

    ASSERT_TRUE(status.Save());
    // Load then Save reproduces all 248 bytes, so the record type and Save's layout agree.
    EXPECT_EQ(StoredRecord(), std::string(reinterpret_cast<const char*>(&written), sizeof written));
}

TEST_F(ClockStatus, TextsAreCutInsideTheirFields)
{
    struct Case {
        const char* what;
        std::string host, addr, storedHost, storedAddr;
    };
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    // Host keeps at most 199 bytes and Addr 19, the last byte of each field staying zero. In the
    // fourth case 197 + 3 = 200 bytes would be cut inside the three-byte character, so the whole
    // character goes and 197 bytes remain.
    const std::vector<Case> cases = {
        {"long texts", std::string(250, 'h'), std::string(25, '1'), std::string(199, 'h'), std::string(19, '1')},
        {"texts that just fit", std::string(199, 'h'), std::string(19, '1'), std::string(199, 'h'), std::string(19, '1')},
        {"addr of 20", "h", std::string(20, '1'), "h", std::string(19, '1')},
        {"a character across the cut", std::string(197, 'h') + euro, "10.0.0.1", std::string(197, 'h'), "10.0.0.1"},
        {"empty texts", "", "", "", ""},
    };
    for (const Case& c : cases) {
        TATikkoraClockStatus status;
        status.Host = c.host;
        status.Addr = c.addr;
        ASSERT_TRUE(status.Save());
        const std::string record = StoredRecord();
        // Offsets 199 and 219 are the last bytes of the two text fields; they are zero in every
        // case.
        EXPECT_EQ(record[199], '\0') << c.what;
        EXPECT_EQ(record[219], '\0') << c.what;
        TATikkoraClockStatus loaded;
        loaded.Load();
        EXPECT_EQ(loaded.Host, c.storedHost) << c.what;
        EXPECT_EQ(loaded.Addr, c.storedAddr) << c.what;
    }
}

TEST_F(ClockStatus, LoadsShortAndUnterminatedRecords)
{
    // Texts that fill their fields up to the last byte stop at the field's end.
    Store({REG_BINARY, std::string(200, 'h') + std::string(20, 'a') + std::string(28, '\x01')});
    TATikkoraClockStatus status;
    status.Load();
    // A field with no zero byte is read to its end, so Host takes all 200 bytes and does not run
    // on into Addr.
    EXPECT_EQ(status.Host, std::string(200, 'h'));
    EXPECT_EQ(status.Addr, std::string(20, 'a'));
    // The 28 bytes of 0x01 make every number word 0x01010101, the flag word included.
    EXPECT_EQ(status.Mode, 0x01010101);
    EXPECT_TRUE(status.Sync) << "bit 0 of the flag word; the other bits are ignored";

    // A record of 220 bytes: the numbers read as zero.
    Store({REG_BINARY, "host" + std::string(196, '\0') + "addr" + std::string(16, '\0')});
    status.Load();
    EXPECT_EQ(status.Host, "host");
    EXPECT_EQ(status.Addr, "addr");
    EXPECT_EQ(status.Mode, 0);
    EXPECT_EQ(status.Leap, 0);
    EXPECT_EQ(status.Diff, 0);
    EXPECT_EQ(status.DateTime, 0.0);
    EXPECT_FALSE(status.Sync);
}

TEST_F(ClockStatus, NothingStoredLeavesTheFields)
{
    TATikkoraClockStatus fresh;
    fresh.Load(); // no key
    EXPECT_EQ(fresh.Host, "");
    EXPECT_EQ(fresh.Addr, "");
    EXPECT_EQ(fresh.Mode, 0);
    EXPECT_EQ(fresh.DateTime, 0.0);
    EXPECT_FALSE(fresh.Sync);

    ASSERT_TRUE(reg.OpenKey(SettingsKey, true)); // the key, without the value
    TATikkoraClockStatus kept;
    kept.Host = "kept";
    kept.Diff = 7;
    // With the key present but no ClockStatus value, Load changes nothing, even fields that differ
    // from the defaults.
    kept.Load();
    EXPECT_EQ(kept.Host, "kept");
    EXPECT_EQ(kept.Diff, 7);
}

TEST_F(ClockStatus, AWrongValueRaisesAndChangesNothing)
{
    // One byte over the 248-byte record, and a text value: both raise, while shorter binary
    // records load.
    for (const TRegValueData& wrong : {TRegValueData{REG_BINARY, std::string(249, '\0')}, TRegValueData{REG_SZ, "x"}}) {
        Store(wrong);
        TATikkoraClockStatus status;
        status.Host = "kept";
        EXPECT_EQ(MessageOf<ERegistryException>([&] { status.Load(); }), "Invalid data type for 'ClockStatus'")
            << "a value of type " << wrong.Type << " and size " << wrong.Data.size();
        // The raise comes before any field is set, so Host keeps its value.
        EXPECT_EQ(status.Host, "kept");
    }
}

} // namespace
