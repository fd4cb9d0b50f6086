#pragma once
// Windows' rules for the names of keys and values.
//
// Names are UTF-8 text. Windows counts their length in UTF-16 units and compares them by
// the simple uppercase mapping of each character, so "Äpfel" and "äPFEL" name one key.

#include <string>

inline constexpr size_t MaxKeyNameLength = 255;
inline constexpr size_t MaxValueNameLength = 16383;

// A key name: 1 to 255 UTF-16 units (a character beyond U+FFFF counts as two), none of them a
// control character or "\".
bool ValidKeyName(const std::string& Name);
// A value name: up to 16,383 UTF-16 units ("" is the key's default value).
bool ValidValueName(const std::string& Name);

// The form in which names are compared: each character by its uppercase mapping.
// Bytes that are not UTF-8 stay as they are.
std::string FoldName(const std::string& Name);
bool SameKeyName(const std::string& A, const std::string& B);

// The characters of Name (false when it is not UTF-8).
bool DecodeUtf8(const std::string& Name, std::u32string& Characters);
// Cc: C0 controls, DEL and C1 controls.
inline bool IsControlCharacter(char32_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F); }
