#pragma once
// The main window's commands as rules without a window: what a state of the service shows and
// offers, the help topic of F1, the language ids that may name a file, and how long an update
// request waits for the service's report.

#include <cstdint>
#include <string>

#include "components/Aservicehandler.h"

// What the main window shows and offers in a state of the service. Start and Stop set the entries
// of the menus, the tray and the tool bar; update and adjust follow Stop.
struct TServiceStateView {
    bool SetsCommands; // false: Start and Stop stay as they are
    bool StartEnabled;
    bool StopEnabled;
    const char* Key; // the message key of the state's text; "": none
    bool SetsActive; // false: the "Active" indicator stays as it is
    bool Active;
    bool operator==(const TServiceStateView&) const = default;
};
TServiceStateView ServiceStateView(TAServiceStatus Status);

// Where the focus is when F1 is pressed: the dialogs that show and their active pages.
struct THelpFocus {
    bool SettingsVisible = false;
    int SettingsPage = -1;
    bool ServersVisible = false;
    int ServersPage = -1;
};

// "MainWindow"; a visible settings dialog gives its page's topic (another page keeps the topic);
// a visible server dialog, opened from the settings, wins with "SelectServer" on its first page
// and "TestServer" on any other.
std::string HelpTopic(const THelpFocus& Focus);

// The id every language falls back to: English (United States).
inline const std::string FallbackLanguageId = "00000409";

// Whether Id may stand as a file name's stem in the language and help folders: not empty, and
// no "/", "\", ".." or control character (it comes from the settings or from a file's name).
bool IsPlainLanguageId(const std::string& Id);

// The language id of a language file's name: the name up to its last "."; "" for a name without
// one.
std::string LanguageIdOfFile(const std::string& FileName);

// How long an update request waits for the service's report before the commands come back: the
// service tries every host for up to 10 s each; 10 s more, and at most 2 minutes.
uint32_t UpdateGuardMilliseconds(int HostCount);
