#pragma once
// The panel's message texts in English, which the main form's StringTable starts with and a
// language file may replace (every key the panel and its dialogs look up is here), and how a
// message is formatted.

#include <initializer_list>
#include <string>
#include <vector>

#include "rtl/Format.h"

// "KEY=text" lines.
const std::vector<std::string>& DefaultPanelMessages();

// Text (from the message table, so perhaps from a language file) formatted with Args. A text
// whose directives do not fit the arguments ("%n", a "%s" too many) shows as it stands.
std::string FormatMessage(const std::string& Text, std::initializer_list<TVarRec> Args);
