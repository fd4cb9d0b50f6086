#pragma once
// Named character references: the four that XML markup reserves and the Latin-1 names of HTML.
// Text is UTF-8; the character of code n (0..255) is U+00nn.

#include <string>

// The name of the character of that code (0..255), or "" when it has none.
const char* CharEntityName(int Code);

// Escapes the double quote, "&", "<" and ">" as named references; every other character,
// including the named ones from 160 up, is copied.
std::string EncodeCharEntities(const std::string& Text);

// Replaces "&name;" by its character, one level deep. The reference is the "&" and at most 19
// more characters up to a ";"; an "&" followed by another "&" before that ";" is an ordinary
// character. Besides the table's names, "&apos;" and the numeric forms "&#N;" and "&#xH;" of any
// character (1 to U+10FFFF, no surrogate) are read. A reference that names nothing is kept as
// written.
std::string DecodeCharEntities(const std::string& Text);
