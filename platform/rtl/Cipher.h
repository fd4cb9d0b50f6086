#pragma once
// The two calls of the cipher library that stored passwords are made with: an MD5 key from a
// pass phrase, and DES string encryption (ECB, each 8-byte block on its own) with Base64 text.
//
// DESEncryptStringEx pads the text as the stored-password format wants it: after the n div 8
// full blocks always one last block holding the remaining n mod 8 bytes, zeros, and the count
// n mod 8 in its byte 7.

#include <array>
#include <cstdint>
#include <string>

#include "Exceptions.h"

// "Invalid Base64 Character" or "Invalid file format".
class ECipherException : public Exception {
    using Exception::Exception;
};

using TKey128 = std::array<uint8_t, 16>;

// The MD5 digest (RFC 1321) of the pass phrase's bytes.
void GenerateMD5Key(TKey128& Key, const std::string& PassPhrase);

// Encrypt: the Base64 text (standard alphabet, "=" padding, one line) of the cipher bytes of
// Text. Decrypt: the plain text of such a Base64 text; raises ECipherException. DES uses the
// first 8 bytes of Key.
std::string DESEncryptStringEx(const std::string& Text, const TKey128& Key, bool Encrypt);
