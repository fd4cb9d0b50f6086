#pragma once
// The project's text is UTF-8. Profiles and XML files written by 8-bit programs hold Latin-1
// bytes; these helpers bring such text over.

#include <string>

// The UTF-8 form of a code point (U+0000 to U+10FFFF).
std::string CodePointToUtf8(unsigned CodePoint);
// Each byte taken as the Latin-1 character of that code.
std::string Latin1ToUtf8(const std::string& Text);
bool IsValidUtf8(const std::string& Text);
// The text itself when it is valid UTF-8, else its bytes read as Latin-1.
std::string Utf8OrLatin1(const std::string& Text);
