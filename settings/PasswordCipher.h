#pragma once
// The stored-password cipher: the proxy and dial-up passwords are stored as Base64 text of
// their DES blocks under a key made by MD5 from a pass phrase. Every program knows the pass
// phrase, so this only keeps passwords from being read at a glance; the rights of the settings
// store are what protects them.

#include <string>

#include "rtl/Cipher.h"

inline constexpr const char* DefaultPassPhrase = "TikkoraSync";

// The pass phrase every program uses: the text value "PassPhrase" of the machine's key
// "Software\TikkoraSync" (written by root only; read by root and the group "tikkora"), else
// DefaultPassPhrase. Passwords stored under one phrase cannot be read back under another.
std::string StoredPasswordPassPhrase();

// Empty for an empty text, else the cipher text. Cannot fail.
std::string EncryptText(const std::string& Text);
// Empty for an empty text, else the plain text; raises ECipherException
// ("Invalid Base64 Character", "Invalid file format").
std::string DecryptText(const std::string& Text);
