/*
 * Lists a folder's .ini files and picks the language file that matches the user's locale id. Names
 * are filtered to eight-hex-digit ids. An exact match is tried first, then the first file with the
 * same primary language.
 */
#include "LanguageFiles.h"

#include <algorithm>
#include <filesystem>

#include "os/LanguageNames.h"
#include "rtl/Strings.h"

namespace {

bool IsLanguageId(const std::string& Id)
{
    // Only eight hex digits pass, which also keeps the stoul in PrimaryLanguage from throwing.
    return Id.size() == 8 && Id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The primary language of a language id: the low 10 bits of its language word (0x07 German).
unsigned long PrimaryLanguage(const std::string& Id) { return std::stoul(Id.substr(4), nullptr, 16) & 0x3FF; }

} // namespace

std::vector<std::string> LanguageFileNames(const std::string& Folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file(error) && LowerCase(path.extension().string()) == ".ini")
            names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string LocaleLanguageId(const std::string& Folder)
{
    const std::string locale = UserLocaleId();
    if (!IsLanguageId(locale))
        return "";
    std::vector<std::string> ids;
    for (const std::string& name : LanguageFileNames(Folder)) {
        // LanguageFileNames returns only names ending in a four-character ".ini", so dropping the
        // last four characters leaves the id.
        const std::string id = name.substr(0, name.size() - 4);
        if (IsLanguageId(id))
            ids.push_back(id);
    }
    for (const std::string& id : ids)
        if (SameText(id, locale))
            return id;
    // ids follows the sorted file names, so the first file of a shared language is the lowest id,
    // e.g. 00000407 before 00000c07.
    for (const std::string& id : ids)
        if (PrimaryLanguage(id) == PrimaryLanguage(locale))
            return id;
    return "";
}
