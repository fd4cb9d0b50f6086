#pragma once
// Opens a web or mail address with the desktop's handler (xdg-open, through Qt), as the
// programs' links and their web site command do. Only http and https addresses with a host
// and mailto addresses open: a link never opens a local file or runs a program. A test
// replaces the desktop with a hook.

#include <functional>
#include <string>

// False for an address of another kind, or when the desktop could not open it.
bool OpenUrl(const std::string& Url);

// Gets the addresses that would go to the desktop; an empty hook brings the desktop back.
using TUrlOpenerHook = std::function<bool(const std::string& Url)>;
void SetUrlOpenerHook(TUrlOpenerHook Hook);
