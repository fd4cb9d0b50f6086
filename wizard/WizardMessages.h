#pragma once
// The wizard's message texts in English, which the form's StringTable starts with and a language
// file may replace (every key the wizard looks up is here).

#include <string>
#include <vector>

// "KEY=text" lines.
const std::vector<std::string>& DefaultWizardMessages();
