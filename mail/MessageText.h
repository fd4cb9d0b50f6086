#pragma once
// Text helpers of the message unit: trimming and removing characters of a set (a text whose
// characters are the set's members), dotted IPv4 addresses, RFC 2047 header words, plain text
// from HTML, mail addresses in a text, and Base64 texts. Texts are bytes; positions count from 1
// where the functions count.

#include <string>

#include "rtl/StringList.h"

std::string TrimCharsLeft(const std::string& Text, const std::string& CharSet);
std::string TrimChars(const std::string& Text, const std::string& CharSet);
std::string RemoveChars(const std::string& Text, const std::string& CharSet);

// A dotted address of four numbers 1..255 (brackets and white space around it allowed).
bool IsIpAddress(const std::string& Text);

// The text as "=?UTF-8?Q?...?=" words (for UTF-8 text; "=?ISO-8859-1?Q?...?=" for other bytes),
// or unchanged when it needs no encoding. Inside a word only letters, digits and "!*+-/" stand
// for themselves, a blank is "_", everything else "=" and two hexadecimal digits, so that every
// decoder reads the word back. A text longer than one word of 75 characters becomes several,
// separated by blanks.
std::string EncodeRfc2047Text(const std::string& Text);
// The text with its encoded words decoded into UTF-8 (DecodeHeaderWords).
std::string DecodeRfc2047Text(const std::string& Text);

// The text of an HTML text (from its body when SkipToBody), tags removed, "<br>" and "<p>" as
// line breaks; entities are left as they are.
std::string ExtractHtmlText(const std::string& Html, bool SkipToBody);

// Adds each address of the text that List does not hold yet (compared without case).
void ExtractMailAddresses(const std::string& Text, TStrings& List);

// Base64 of the first Length bytes (at most the text's length), in lines of 76 characters; a
// padded last group is followed by CR LF.
std::string EncodeBase64String(const std::string& Text, int Length);
// The bytes of a Base64 text; characters outside the alphabet are skipped.
std::string DecodeBase64String(const std::string& Text);
