#pragma once
// The panel's message texts in English, which the main form's StringTable starts with and a
// language file may replace (every key the panel and its dialogs look up is here).

#include <string>
#include <vector>

// "KEY=text" lines.
const std::vector<std::string>& DefaultPanelMessages();

