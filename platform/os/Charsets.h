#pragma once
// Text in a named character set (as mail headers and parts name them) brought over to UTF-8.

#include <string>

// Bytes in Charset as UTF-8. UTF-8 and US-ASCII text comes back as it is; text in another set
// the system knows is converted (the "-i" and "-e" forms of ISO 8859-6 and 8 as their base set);
// false when the set is unknown or the bytes are not text in it.
bool CharsetToUtf8(const std::string& Charset, const std::string& Bytes, std::string& Utf8);
