/*
 * Builds stored-password text from nettle primitives. The key is the MD5 digest of a pass phrase.
 * Encryption pads the text with a length block, runs DES over every 8-byte block and encodes the
 * result as Base64. Decryption reverses these steps and checks the Base64 and the padding byte,
 * raising ECipherException on any mismatch.
 */
#include "Cipher.h"

#include <algorithm>
#include <nettle/des.h>
#include <nettle/md5.h>
#include <string>

namespace {

constexpr const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t Block = DES_BLOCK_SIZE;

// For example, "ab" (count 2) gives the group 0x616200, three digits and one "=": "YWI=".
std::string EncodeBase64(const std::string& Bytes)
{
    std::string text;
    for (size_t i = 0; i < Bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, Bytes.size() - i);
        uint32_t group = 0;
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(Bytes[i + j]) : 0);
        for (size_t j = 0; j < 4; ++j)
            text += j <= count ? Alphabet[(group >> (18 - 6 * j)) & 63] : '=';
    }
    return text;
}

int Base64Digit(char c)
{
    // The search covers just the 64 digits, so "=" and the zero byte are not found and raise.
    const char* at = std::char_traits<char>::find(Alphabet, 64, c);
    if (!at)
        throw ECipherException("Invalid Base64 Character");
    return static_cast<int>(at - Alphabet);
}

// Groups of four characters; a "=" in place 3 or 4 ends the group's output early (only "="
// may follow it). Other characters than the 64 digits fail, blanks and line breaks too.
std::string DecodeBase64(const std::string& Text)
{
    // Every character is checked before the length, so a foreign character reports "Invalid Base64
    // Character" ahead of "Invalid file format".
    for (char c : Text)
        if (c != '=')
            Base64Digit(c);
    if (Text.size() % 4 != 0)
        throw ECipherException("Invalid file format");
    std::string bytes;
    for (size_t i = 0; i < Text.size(); i += 4) {
        uint32_t group = 0;
        size_t digits = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = Text[i + j];
            // "=" counts only in places 3 and 4. In places 1 and 2 it reaches Base64Digit and
            // raises.
            if (c == '=' && j >= 2) {
                group <<= 6;
                continue;
            }
            if (digits < j)
                throw ECipherException("Invalid Base64 Character"); // a digit after "="
            group = group << 6 | static_cast<uint32_t>(Base64Digit(c));
            ++digits;
        }
        // Three digits give 2 bytes and two digits give 1; for example, "YWI=" decodes to "ab".
        for (size_t j = 0; j + 1 < digits; ++j)
            bytes += static_cast<char>((group >> (16 - 8 * j)) & 0xFF);
    }
    return bytes;
}

} // namespace

void GenerateMD5Key(TKey128& Key, const std::string& PassPhrase)
{
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, PassPhrase.size(), reinterpret_cast<const uint8_t*>(PassPhrase.data()));
    // MD5 gives exactly 16 bytes, the size of Key.
    md5_digest(&md5, Key.size(), Key.data());
}

std::string DESEncryptStringEx(const std::string& Text, const TKey128& Key, bool Encrypt)
{
    des_ctx des;
    des_set_key(&des, Key.data()); // false only for DES's weak keys, which still work
    if (Encrypt) {
        std::string plain = Text;
        // At least one byte is always appended. For example, "hello" (5) becomes one 8-byte block
        // with byte 7 = 5, while "12345678" (8) becomes 16 bytes, the last block all zeros with
        // count 0.
        const size_t rest = Text.size() % Block;
        plain.append(Block - rest, '\0');
        plain.back() = static_cast<char>(rest);
        std::string cipher(plain.size(), '\0');
        des_encrypt(&des, plain.size(), reinterpret_cast<uint8_t*>(cipher.data()),
                    reinterpret_cast<const uint8_t*>(plain.data()));
        return EncodeBase64(cipher);
    }
    const std::string cipher = DecodeBase64(Text);
    // A valid text always holds the padding block, so fewer than 8 bytes or a partial block cannot
    // come from DESEncryptStringEx.
    if (cipher.size() < Block || cipher.size() % Block != 0)
        throw ECipherException("Invalid file format");
    std::string plain(cipher.size(), '\0');
    des_decrypt(&des, cipher.size(), reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(cipher.data()));
    const auto rest = static_cast<unsigned char>(plain.back());
    if (rest >= Block)
        throw ECipherException("Invalid file format");
    // This drops the padding. For example, 16 bytes ending in 0 keep 8, and 8 bytes ending in 5
    // keep 5.
    plain.resize(plain.size() - Block + rest);
    return plain;
}
