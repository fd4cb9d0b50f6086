#pragma once
// Writing a file whole, so that readers see either the old contents or the new, never a part.

#include <string>

// Data goes to a new file made exclusively in the same folder, which is then renamed over
// FileName. A symbolic link at FileName is replaced, never written through. A new file gets the
// mode 0644, an existing regular file keeps its mode. False, with the
// file unchanged and errno saying why, when anything fails.
bool WriteWholeFile(const std::string& FileName, const std::string& Data);
