#pragma once
// The class library's text helpers, with its rules. Text is 8-bit (UTF-8 bytes); case
// functions and comparisons fold ASCII letters only. Positions count from 1 where the
// class library counts so (Pos, Copy), and 0 means "not found".

#include <cstdint>
#include <string>

std::string IntToStr(int64_t Value);
// Upper-case hexadecimal, at least Digits digits.
std::string IntToHex(uint64_t Value, int Digits);

// Integer text: blanks before the number are skipped, none after it; an optional sign; decimal,
// or hexadecimal after "$", "0x", "0X", "x" or "X". Decimal must fit 32 bits signed, hexadecimal
// 32 bits unsigned (read back as signed, so "$FFFFFFFF" is -1).
bool TryStrToInt(const std::string& S, int32_t& Value);
int32_t StrToIntDef(const std::string& S, int32_t Default);
// Raises EConvertError "'S' is not a valid integer value".
int32_t StrToInt(const std::string& S);
// The same rules over 64 bits.
bool TryStrToInt64(const std::string& S, int64_t& Value);
int64_t StrToInt64Def(const std::string& S, int64_t Default);

// Blanks and control characters (everything up to and including ' ') are trimmed.
std::string Trim(const std::string& S);
std::string TrimLeft(const std::string& S);
std::string TrimRight(const std::string& S);

std::string UpperCase(const std::string& S);
std::string LowerCase(const std::string& S);
// <0, 0 or >0, ignoring ASCII case / exactly.
int CompareText(const std::string& A, const std::string& B);
int CompareStr(const std::string& A, const std::string& B);
bool SameText(const std::string& A, const std::string& B);

// 1-based position of Sub in S from Offset on, 0 when absent (or when Sub is empty).
int Pos(const std::string& Sub, const std::string& S, int Offset = 1);
// Count characters from the 1-based Index; out-of-range parts are clipped, never an error.
std::string Copy(const std::string& S, int Index, int Count);

// The longest start of S of at most MaxBytes bytes that does not end inside a UTF-8 sequence.
std::string TruncateUtf8(const std::string& S, size_t MaxBytes);
