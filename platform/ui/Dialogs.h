#pragma once
// Message boxes and beeps of a GUI program.
//
// Every message box goes through one place that tests replace: the answers set in advance
// with SetNextMessageBoxAnswer (one line per box a test expects), else a hook that sees what
// the box asks, else the real box. A real box is modal, sits over its owner form when that is
// shown (else in the middle of the screen), and shows its text as plain text, whatever the
// text holds ("<b>x</b>" shows as it stands).

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Controls.h"
#include "rtl/Messages.h"

class TCustomForm;

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_RETRYCANCEL = 0x05;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Buttons show in this order.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// What a message box asks. The answers are the buttons' (IDOK = mrOk, IDYES = mrYes, ...).
struct TMessageBoxRequest {
    TCustomForm* Owner = nullptr;
    std::string Text;
    std::string Caption;
    TMsgDlgType Type = mtCustom; // the icon; mtCustom shows none
    std::vector<int> Buttons;    // in the order they show
    int DefaultAnswer = 0;       // Enter's
    int EscapeAnswer = 0;        // Esc's and the window's close button's
};

using TMessageBoxHook = std::function<int(const TMessageBoxRequest& Request)>;
using TBeepHook = std::function<void(UINT Type)>;

// An empty hook brings back the real box or beep.
void SetMessageBoxHook(TMessageBoxHook Hook);
void SetBeepHook(TBeepHook Hook);
// The next message box returns Answer at once, without showing; each call queues one answer.
void SetNextMessageBoxAnswer(int Answer);

// A box with the buttons, icon and default button of Flags; the owner is the active form
// unless given. Returns the button pressed (IDOK, ...). As the system's box does, Esc answers
// Cancel, or OK in a box with OK alone; Yes/No and Abort/Retry/Ignore boxes have no Esc.
int MessageBox(TCustomForm* Owner, const std::string& Text, const std::string& Caption, UINT Flags);
int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags);
// The class library's message dialog, captioned "Warning", "Error", "Information", "Confirm"
// or, for mtCustom, with the application's title. Its default button is OK, else Yes, else
// Retry, else the first; Esc answers Cancel, else No, else OK. Returns the button's mr value.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, const TMsgDlgButtons& Buttons, int HelpCtx,
                        TCustomForm* Owner = nullptr);
// An OK box captioned with the application's title.
void ShowMessage(const std::string& Msg);

void MessageBeep(UINT Type);
