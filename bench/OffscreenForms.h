#pragma once
// What a benchmark of the panel's forms needs before its application: Qt's offscreen platform
// (unless another is asked for) and a state folder of its own (TIKKORA_ROOT, where the program
// keeps its window for other processes), made new in the temporary folder. Empty when it cannot
// be made.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path UseOffscreenFormsState(const std::string& Name)
{
    std::string folder = (std::filesystem::temp_directory_path() / (Name + "-XXXXXX")).string();
    if (!mkdtemp(folder.data()))
        return {};
    setenv("TIKKORA_ROOT", folder.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return folder;
}
