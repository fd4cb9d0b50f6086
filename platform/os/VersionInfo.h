#pragma once
// The version block of a program file. Linux programs have no version resource; the programs of
// this project carry their version texts in the ELF section ".tikkora.version" instead (written by
// the build, see cmake/TikkoraProgram.cmake): zero-terminated "name=value" entries named like the
// sub-blocks of a Windows version resource, for example
//   \VarFileInfo\Translation=040904b0
//   \StringFileInfo\040904b0\FileVersion=0.1.0.0
// These functions read it the way Windows reads a version resource.

#include <cstdint>
#include <string>

constexpr const char* VersionSectionName = ".tikkora.version";

// Reads the version block of a file; false when it has none (not an ELF file of this machine's
// byte order, no such section, unreadable or damaged).
bool GetFileVersionInfo(const std::string& FileName, std::string& Block);

// The text of a sub-block, its name compared without case ("\StringFileInfo\040904b0\FileVersion");
// false when the block has no such entry.
bool VerQueryValue(const std::string& Block, const std::string& SubBlock, std::string& Value);

// The first entry of "\VarFileInfo\Translation": language identifier and code page.
bool VerQueryTranslation(const std::string& Block, uint16_t& Language, uint16_t& CodePage);
