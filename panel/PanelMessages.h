#pragma once
// The panel's message texts by key, from the message table "StringTable" of the program's main
// form (the panel's dialogs show the main form's texts, in its language), or the English ones
// without it. A key the table lacks is reported and shows its English text
// (components/Astringtable.h).

#include <string>

std::string PanelMessage(const std::string& Key);
