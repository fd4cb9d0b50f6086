#pragma once
// Text in the system's old 8-bit code page (Windows-1252) beside UTF-8: files written by
// older versions are read in whichever of the two their bytes are, byte by byte.

#include <string>
#include <string_view>

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsValidUtf8(std::string_view Text);
// The length of the well-formed UTF-8 sequence at the start of Text, with its code point; 0
// when there is none.
size_t Utf8Sequence(std::string_view Text, char32_t& CodePoint);
// Each byte as its Windows-1252 character; the five bytes that code page leaves unassigned
// keep their Latin-1 (C1 control) meaning.
std::string Windows1252ToUtf8(std::string_view Text);
// Text meant to be UTF-8: its well-formed UTF-8 stays as it is, and each byte that is no part
// of a well-formed sequence is taken as its Windows-1252 character. A UTF-8 file with a stray
// byte keeps its other characters, and a file in the old code page reads right as long as its
// non-ASCII letters do not happen to form UTF-8 (two or more such letters in a row rarely do).
std::string Utf8OrWindows1252ToUtf8(std::string_view Text);
