#pragma once
// The keyboard-layout table Windows keeps under HKEY_LOCAL_MACHINE: one key per layout id
// (8 hexadecimal digits, the language id in the low 16 bits) with its name in "Layout Text".
// Programs look up a language's name there; the registry serves it read-only from this table.

#include <vector>

#include "RegistryStore.h"

inline constexpr const char* KeyboardLayoutsPath = "System\\CurrentControlSet\\Control\\Keyboard Layouts";

const std::vector<TRegistryFact>& KeyboardLayoutFacts();
