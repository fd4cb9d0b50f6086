#pragma once
// Text in a named character set (as mail headers, mail parts and XML prologues name them)
// brought over to UTF-8 and back.

#include <functional>
#include <string>

// Whether the system converts text in Charset (the "-i" and "-e" forms of ISO 8859-6 and 8 count
// as their base set).
bool IsKnownCharset(const std::string& Charset);
// Bytes in Charset as UTF-8. UTF-8 and US-ASCII text comes back as it is when it is well-formed
// UTF-8; text in another set the system knows is converted; false when the set is unknown or the
// bytes are not text in it.
bool CharsetToUtf8(const std::string& Charset, const std::string& Bytes, std::string& Utf8);
// UTF-8 text in Charset. A character the set lacks goes in as the ASCII text Substitute gives
// for it; without Substitute it fails the conversion. False when the set is unknown or Utf8 is
// not UTF-8.
bool Utf8ToCharset(const std::string& Charset, const std::string& Utf8, std::string& Bytes,
                   const std::function<std::string(char32_t)>& Substitute = {});
