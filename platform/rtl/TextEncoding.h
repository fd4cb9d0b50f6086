#pragma once
// Text in the system's old 8-bit code page (Windows-1252) beside UTF-8: files written by
// older versions are read in whichever of the two their bytes are.

#include <string>
#include <string_view>

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsValidUtf8(std::string_view Text);
// Each byte as its Windows-1252 character; the five bytes that code page leaves unassigned
// keep their Latin-1 (C1 control) meaning.
std::string Windows1252ToUtf8(std::string_view Text);
