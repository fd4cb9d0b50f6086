/*
 * Lists the remote-access phone-book entry names. It loads the library, looks up RasEnumEntriesA
 * and calls it through EnumEntries with a buffer sized in bytes. When that buffer is too small, it
 * tries once more with the size the first call reported.
 */
#include "Dialupprofiles.h"

#include <cstring>

#include "os/Ras.h"

namespace {

// Room for 20 entries at first; the library says how much it needs when that is too little.
constexpr uint32_t FirstBufferSize = 20 * sizeof(RASENTRYNAMEA);

uint32_t EnumEntries(TRasEnumEntriesA Enum, std::vector<RASENTRYNAMEA>& Entries, uint32_t& Size, uint32_t& Count)
{
    // The byte size is rounded up to whole entries. Only the first entry's dwSize is set, because
    // the call takes the structure version from it.
    Entries.assign((Size + sizeof(RASENTRYNAMEA) - 1) / sizeof(RASENTRYNAMEA), RASENTRYNAMEA{});
    if (Entries.empty())
        Entries.resize(1);
    Entries[0].dwSize = sizeof(RASENTRYNAMEA);
    return Enum(nullptr, nullptr, Entries.data(), &Size, &Count);
}

} // namespace

std::vector<std::string> ReadDialupProfiles()
{
    std::vector<std::string> profiles;
    const HMODULE library = LoadLibrary(RasLibraryPath());
    const auto Enum = reinterpret_cast<TRasEnumEntriesA>(GetProcAddress(library, "RasEnumEntriesA"));
    if (Enum) {
        std::vector<RASENTRYNAMEA> entries;
        uint32_t size = FirstBufferSize, count = 0;
        uint32_t result = EnumEntries(Enum, entries, size, count);
        if (result == ERROR_BUFFER_TOO_SMALL)
            result = EnumEntries(Enum, entries, size, count);
        // The count is also bounded by the vector's size. A name is cut at RAS_MaxEntryName + 1
        // characters when no terminator lies within that range.
        for (uint32_t i = 0; result == 0 && i < count && i < entries.size(); ++i)
            profiles.emplace_back(entries[i].szEntryName, strnlen(entries[i].szEntryName, RAS_MaxEntryName + 1));
    }
    FreeLibrary(library);
    return profiles;
}
