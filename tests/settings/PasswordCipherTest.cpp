/*
 * Checks the cipher for stored passwords: DES in ECB mode, keyed from a pass phrase, with the
 * cipher blocks written as Base64. Known texts pin the output under the built-in phrase, length
 * checks pin the padding, and damaged inputs pin the two error messages. A subclass compares the
 * blocks with the openssl command line. The plain text is padded with zero bytes to the next
 * multiple of 8, and the count of plain bytes in the last block goes in the final byte, so an
 * 8-byte text gains a whole block and a count above 7 is rejected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "os/Registry.h"
#include "settings/PasswordCipher.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

class PasswordCipher : public testing::Test {
protected:
    // A fresh state folder per test, so a pass phrase stored by an earlier test is not in force.
    void SetUp() override
    {
        UseFreshStateFolder();
    }
};

// Under the built-in pass phrase; made with the openssl command line.
TEST_F(PasswordCipher, StoresKnownTexts)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abc", "gFkUXPXLLtM="},
        {"password", "2geWXVyIOH5Jb8LsChqmhQ=="},
        {"0123456789", "O0exbhJuGtbActC1YFjFkg=="},
        {"\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9", "WB4tmhJYk2PcMPv0lPns+g=="},
    };
    // Each pair is checked both ways; the empty text gives the empty stored text, with no block at
    // all.
    for (const auto& [plain, stored] : cases) {
        EXPECT_EQ(EncryptText(plain), stored) << plain;
        EXPECT_EQ(DecryptText(stored), plain) << stored;
    }
}

TEST_F(PasswordCipher, LengthsFollowTheBlocks)
{
    // n bytes give (n div 8 + 1) * 8 cipher bytes, in Base64 with "=" up to the next 3 bytes.
    struct Case {
        size_t plain, base64;
        const char* ending;
    };
    for (const Case& c : std::vector<Case>{{1, 12, "="}, {3, 12, "="}, {7, 12, "="}, {8, 24, "=="}, {10, 24, "=="},
                                           {16, 32, ""}}) {
        // Worked case: 8 plain bytes give 16 cipher bytes, and 16 = 5 * 3 + 1, so Base64 needs 6
        // groups (24 characters) ending in "==".
        const std::string stored = EncryptText(std::string(c.plain, 'p'));
        EXPECT_EQ(stored.size(), c.base64) << c.plain;
        EXPECT_EQ(std::count(stored.begin(), stored.end(), '='), std::strlen(c.ending)) << c.plain;
    }
    // Every length from 1 to 300 must round-trip, with bytes made from position and length so the
    // texts differ.
    for (size_t n = 1; n <= 300; ++n) {
        std::string plain;
        for (size_t i = 0; i < n; ++i)
            plain += static_cast<char>((i * 37 + n) % 256);
        plain.back() = '\0'; // zero bytes at the end come back too
        ASSERT_EQ(DecryptText(EncryptText(plain)), plain) << n;
        ASSERT_EQ(EncryptText(plain), EncryptText(plain)) << "no random start value";
    }
}

TEST_F(PasswordCipher, DamagedTextsRaiseTheCipherErrors)
{
    const std::string valid = "2geWXVyIOH5Jb8LsChqmhQ==";
    // Decoding is strict: whitespace, line breaks, a character outside the Base64 alphabet or a
    // misplaced "=" raises the Base64 error. A well-formed text that is not a whole number of
    // 8-byte blocks, or whose last group is cut short, raises the format error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2gvLKVzN EA5Je8CkFkqulQ==", "Invalid Base64 Character"},
        {"2geWXVyIOH5Jb8LsChqmhQ==\n", "Invalid Base64 Character"},
        {"2gvLKVzN\r\nEA5Je8CkFkqulQ==", "Invalid Base64 Character"},
        {"2gvLKVzNEA5Je8Ck-kqulQ==", "Invalid Base64 Character"},   // inside "+".."z", not a digit
        {"2gvLKVzNEA5Je8Ck{kqulQ==", "Invalid Base64 Character"},   // outside "+".."z"
        {"=gvLKVzNEA5Je8CkFkqulQ==", "Invalid Base64 Character"},   // "=" in place 1
        {"2gvLKVzNEA5Je8CkFkqu=Q==", "Invalid Base64 Character"},   // a digit after "="
        {"AAAA", "Invalid file format"},                             // 3 bytes
        {"2gvLKVzNEA5Je8Ck", "Invalid file format"},                 // 12 bytes
        {"2gvLKVzNEA5Je8CkFkqulQ=", "Invalid file format"},          // a group cut short
    };
    for (const auto& [stored, message] : cases)
        EXPECT_EQ(MessageOf<ECipherException>([&] { DecryptText(stored); }), message) << stored;
    // The undamaged text still decrypts, so each failure above comes from its one changed
    // character.
    EXPECT_EQ(DecryptText(valid), "password");
}

TEST_F(PasswordCipher, ThePassPhraseIsAMachineSetting)
{
    // With no value stored the built-in phrase is used.
    EXPECT_EQ(StoredPasswordPassPhrase(), "TikkoraSync");
    const std::string underDefault = EncryptText("secret");

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\TikkoraSync", true));
    // The phrase is not kept from an earlier call: the next EncryptText already uses the stored
    // one.
    reg.WriteString("PassPhrase", "OtherPhrase");
    EXPECT_EQ(StoredPasswordPassPhrase(), "OtherPhrase");
    const std::string underOther = EncryptText("secret");
    EXPECT_NE(underOther, underDefault);
    EXPECT_EQ(DecryptText(underOther), "secret");
    // Decrypting under the wrong key gives either other bytes or, when the final count byte comes
    // out above 7, the format error; both outcomes pass.
    try {
        EXPECT_NE(DecryptText(underDefault), "secret");
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.Message(), "Invalid file format");
    }
}

// An independent DES: the openssl command line (DES needs its legacy provider).
class PasswordCipherAgainstOpenssl : public PasswordCipher {
protected:
    void SetUp() override
    {
        PasswordCipher::SetUp();
        // Checks that openssl can run single-block DES with its legacy provider; without it the
        // comparison tests are skipped.
        if (std::system("printf 12345678 | openssl enc -des-ecb -nopad -K 0123456789abcdef -provider legacy "
                        "-provider default >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "skipped: the openssl command with its legacy provider is missing";
        // The DES key is the first 8 bytes of the digest of the default phrase, written as 16 hex
        // digits for openssl's -K.
        TKey128 digest;
        GenerateMD5Key(digest, DefaultPassPhrase);
        static const char digits[] = "0123456789abcdef";
        for (int i = 0; i < 8; ++i)
            key += {digits[digest[i] >> 4], digits[digest[i] & 15]};
    }

    // The Base64 text of the DES-ECB blocks of Plain (a multiple of 8 bytes), or its plain bytes.
    std::string Openssl(const std::string& Input, bool Encrypt)
    {
        // The input goes through a file because it may hold zero bytes. -nopad leaves the padding
        // to the test, and base64 -w0 gives one line without breaks.
        const std::string file = MakeTestFolder("openssl") + "/input";
        std::ofstream(file, std::ios::binary) << Input;
        const std::string des = "openssl enc -des-ecb -nopad -K " + key + " -provider legacy -provider default";
        const std::string line = Encrypt ? des + " -in " + file + " | base64 -w0" : "base64 -d " + file + " | " + des + " -d";
        const TCommandResult result = RunCommand({"sh", "-c", line});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        return result.Out;
    }

    std::string key;
};

TEST_F(PasswordCipherAgainstOpenssl, AgreesBothWays)
{
    // Plain texts of 1, 10, 8 and 6 bytes, the last ending in zero bytes.
    for (const std::string& plain : std::vector<std::string>{"x", "proxy-pass", "exactly8", std::string("zero\0\0", 6)}) {
        std::string blocks = plain;
        // Pads as the cipher does: "x" has rest 1, gets 7 zero bytes and its last byte set to 1;
        // "exactly8" has rest 0 and gains a full block ending in 0.
        const size_t rest = plain.size() % 8;
        blocks.append(8 - rest, '\0');
        blocks.back() = static_cast<char>(rest);
        EXPECT_EQ(EncryptText(plain), Openssl(blocks, true)) << plain;
        EXPECT_EQ(Openssl(EncryptText(plain), false), blocks) << plain;
    }
    // A last block whose count byte says more than 7.
    const std::string countOf8 = Openssl(std::string("1234567\x08", 8), true);
    // A block that decrypts cleanly but claims 8 bytes is rejected, not read as a full block.
    EXPECT_EQ(MessageOf<ECipherException>([&] { DecryptText(countOf8); }), "Invalid file format");
}

} // namespace
