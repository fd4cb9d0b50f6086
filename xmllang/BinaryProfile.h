#pragma once
// The binary language profile: a 24-byte header, the parameters block, then form records of a
// 512-byte head and the form data text, until the end of the file. Integers are 32-bit
// little-endian; text fields are zero-terminated and zero-padded and hold UTF-8 (a field that is
// not valid UTF-8 was written by an 8-bit program and is read as Latin-1).

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ProfileHeaderFormat = 0x40000000;
constexpr size_t ProfileHeaderSize = 24;
constexpr size_t ProfileRecordHeadSize = 512;

// Sizes of the text fields, terminator included.
constexpr size_t HeaderLanguageSize = 12;
constexpr size_t RecordApplicationSize = 50;
constexpr size_t RecordFormSize = 50;
constexpr size_t RecordClassSize = 50;
constexpr size_t RecordCaptionSize = 100;
constexpr size_t RecordHintSize = 258;

struct TALanguageRecord {
    std::string RecordApplication;
    std::string RecordForm;
    std::string RecordClass;
    std::string RecordCaption;
    std::string RecordHint;
    std::string Data; // the form data text
};

struct TABinaryProfile {
    std::string HeaderLanguage;
    std::string Parameters; // lines name=value, each ended by CR LF
    std::vector<TALanguageRecord> Records;
};

// The text as a field of that size keeps it: cut to Size - 1 bytes at a character boundary.
std::string ProfileField(const std::string& Text, size_t Size);

// Reads the profile; false when the file does not open as a regular file. Sizes read from the
// file never make it allocate or read past the file's end: a short header, a negative or
// overlong size or a short record ends the reading, Error says why, and what was read stays.
bool ReadBinaryProfile(const std::string& FileName, TABinaryProfile& Profile, std::string& Error);
// The bytes of the profile; text fields are cut to their sizes.
std::string BinaryProfileBytes(const TABinaryProfile& Profile);
