/*
 * Reads a version block from a named section of an ELF file and looks up "name=value" entries in
 * it. GetFileVersionInfo checks the identification bytes (magic, this machine's byte order, 32 or
 * 64 bits) and hands the file to ReadSection with the matching header types. ReadSection walks the
 * section headers, matches names against the section-name table and copies the section whole.
 * VerQueryValue scans the block's zero-terminated entries, and VerQueryTranslation parses the
 * translation entry it finds.
 */
#include "VersionInfo.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <elf.h>
#include <string_view>

#include "Files.h"
#include "rtl/Strings.h"

namespace {

// A version block is a few hundred bytes; a section far larger is not one of ours.
constexpr uint64_t MaxBlockSize = 64 * 1024;

template <class T>
bool ReadStruct(const TReadOnlyFile& File, uint64_t Offset, T& Value)
{
    // A result shorter than sizeof(T), as at the end of the file, counts as failure, so Value is
    // never left partly filled.
    const std::string bytes = File.ReadAt(Offset, sizeof(T));
    if (bytes.size() != sizeof(T))
        return false;
    // Copied rather than cast, because the string's bytes need not be aligned for T.
    std::memcpy(&Value, bytes.data(), sizeof(T));
    return true;
}

// Finds the section by name through the section headers; Ehdr and Shdr choose 32 or 64 bits.
template <class Ehdr, class Shdr>
bool ReadSection(const TReadOnlyFile& File, std::string_view Name, std::string& Contents)
{
    Ehdr header{};
    // A zero e_shoff means the file has no section header table; an entry size below sizeof(Shdr)
    // would make each header read overlap the next.
    if (!ReadStruct(File, 0, header) || header.e_shoff == 0 || header.e_shentsize < sizeof(Shdr))
        return false;
    auto sectionHeader = [&](uint64_t index, Shdr& section) {
        return ReadStruct(File, header.e_shoff + index * header.e_shentsize, section);
    };
    // With many sections the count and the names' index move into section 0.
    uint64_t count = header.e_shnum;
    uint64_t namesIndex = header.e_shstrndx;
    // Extended numbering: with e_shnum 0 the real count is section 0's sh_size, and with
    // SHN_XINDEX the names' index is its sh_link.
    if (count == 0 || namesIndex == SHN_XINDEX) {
        Shdr first{};
        if (!sectionHeader(0, first))
            return false;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    const uint64_t fileSize = static_cast<uint64_t>(File.Size());
    // Caps count by the file's size, using a division so nothing overflows: a 10000-byte file with
    // e_shoff 9000 and 64-byte entries allows at most 15 headers.
    if (header.e_shoff > fileSize || count > (fileSize - header.e_shoff) / header.e_shentsize)
        return false;
    Shdr names{};
    if (namesIndex >= count || !sectionHeader(namesIndex, names))
        return false;

    for (uint64_t i = 0; i < count; ++i) {
        Shdr section{};
        if (!sectionHeader(i, section))
            return false;
        // The name and its terminator must lie inside the names section: a 16-character Name needs
        // 17 bytes from sh_name.
        if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < Name.size() + 1)
            continue;
        // Comparing with the trailing '\0' matches whole names only, so ".abc" does not match a
        // section ".abcd".
        if (File.ReadAt(names.sh_offset + section.sh_name, Name.size() + 1) != std::string(Name) + '\0')
            continue;
        // The first section with the name decides: if it is empty, too large or outside the file,
        // the search ends with false instead of going on.
        if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > MaxBlockSize ||
            section.sh_offset > fileSize || fileSize - section.sh_offset < section.sh_size)
            return false;
        Contents = File.ReadAt(section.sh_offset, section.sh_size);
        return Contents.size() == section.sh_size;
    }
    return false;
}

} // namespace

bool GetFileVersionInfo(const std::string& FileName, std::string& Block)
{
    Block.clear();
    const TReadOnlyFile file(FileName);
    const std::string ident = file.ReadAt(0, EI_NIDENT);
    if (ident.size() != EI_NIDENT || ident.compare(0, SELFMAG, ELFMAG) != 0)
        return false;
    // Headers are copied with memcpy and never byte-swapped, so only files in this machine's byte
    // order can be read.
    const unsigned char ownByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (static_cast<unsigned char>(ident[EI_DATA]) != ownByteOrder)
        return false;
    switch (ident[EI_CLASS]) {
    case ELFCLASS64:
        return ReadSection<Elf64_Ehdr, Elf64_Shdr>(file, VersionSectionName, Block);
    case ELFCLASS32:
        return ReadSection<Elf32_Ehdr, Elf32_Shdr>(file, VersionSectionName, Block);
    default:
        return false;
    }
}

bool VerQueryValue(const std::string& Block, const std::string& SubBlock, std::string& Value)
{
    size_t start = 0;
    // The last entry may lack its terminator; entries without '=' are skipped, the first match
    // wins, and the value is everything after the first '='.
    while (start < Block.size()) {
        size_t end = Block.find('\0', start);
        if (end == std::string::npos)
            end = Block.size();
        const std::string entry = Block.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos && SameText(entry.substr(0, equals), SubBlock)) {
            Value = entry.substr(equals + 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool VerQueryTranslation(const std::string& Block, uint16_t& Language, uint16_t& CodePage)
{
    std::string text;
    // Only the first eight characters are parsed; anything after them is ignored.
    if (!VerQueryValue(Block, "\\VarFileInfo\\Translation", text) || text.size() < 8)
        return false;
    // Language and code page as eight hexadecimal digits, for example 040904b0.
    uint32_t value = 0;
    const char* last = text.data() + 8;
    // A non-hexadecimal character among the eight stops from_chars early, and end != last rejects
    // the entry.
    const auto [end, error] = std::from_chars(text.data(), last, value, 16);
    if (error != std::errc() || end != last)
        return false;
    // For "040904b0" value is 0x040904B0: the high half 0x0409 becomes Language and the low half
    // 0x04B0 CodePage.
    Language = static_cast<uint16_t>(value >> 16);
    CodePage = static_cast<uint16_t>(value & 0xFFFF);
    return true;
}
