#pragma once
// Message boxes and beeps of a GUI program, behind hooks that tests replace.

#include <functional>
#include <string>

#include "rtl/Messages.h"

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using TMessageBoxHook = std::function<int(const std::string& Text, const std::string& Caption, UINT Flags)>;
using TBeepHook = std::function<void(UINT Type)>;

// An empty hook brings back the real box or beep.
void SetMessageBoxHook(TMessageBoxHook Hook);
void SetBeepHook(TBeepHook Hook);

// A modal box with the buttons and icon of Flags; returns the button pressed (IDOK, ...).
int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags);
void MessageBeep(UINT Type);
