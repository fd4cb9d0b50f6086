#pragma once
// The panel's message texts by key, from the message table "StringTable" of the program's main
// form (the panel's dialogs show the main form's texts, in its language); "" for a key the
// table lacks, or while there is no main form.

#include <string>

std::string PanelMessage(const std::string& Key);
// The same, with the English Text for a key the table lacks (keys newer than a language file).
std::string PanelMessage(const std::string& Key, const std::string& Text);
