/*
 * Encrypts and decrypts stored passwords with a key made by MD5 from the pass phrase, which is
 * read from the registry again at each call.
 */
#include "PasswordCipher.h"

#include "os/Registry.h"

namespace {

std::string Crypt(const std::string& Text, bool Encrypt)
{
    // Returns before the registry is read, so an empty password never needs the phrase.
    if (Text.empty())
        return "";
    TKey128 key;
    GenerateMD5Key(key, StoredPasswordPassPhrase());
    return DESEncryptStringEx(Text, key, Encrypt);
}

} // namespace

std::string StoredPasswordPassPhrase()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly("\\Software\\TikkoraSync") && reg.ValueExists("PassPhrase"))
        return reg.ReadString("PassPhrase");
    return DefaultPassPhrase;
}

std::string EncryptText(const std::string& Text) { return Crypt(Text, true); }

std::string DecryptText(const std::string& Text) { return Crypt(Text, false); }
