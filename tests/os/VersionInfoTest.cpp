/*
 * Tests reading a version block from a named section of an ELF file and querying entries in that
 * block. ElfImage builds a small little-endian ELF file in the 32- or 64-bit layout. ReadsBlock
 * writes an image to disk and checks that GetFileVersionInfo returns exactly BlockText. Further
 * tests patch one header field or cut the file short and expect no block. VerQueryValue and
 * VerQueryTranslation are checked directly against the NUL-terminated key=value entries of
 * BlockText.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <string>

#include "os/VersionInfo.h"
#include "support/TestEnvironment.h"

namespace {

// The explicit lengths keep each entry's terminating NUL: 33 characters plus NUL gives 34, and 44
// plus NUL gives 45.
const std::string BlockText = std::string("\\VarFileInfo\\Translation=040904b0\0", 34) +
                              std::string("\\StringFileInfo\\040904b0\\FileVersion=1.2.3.4\0", 45);

template <class T>
void Put(std::string& Image, size_t Offset, const T& Value)
{
    // A write past the end first grows the image with zero bytes.
    if (Image.size() < Offset + sizeof(T))
        Image.resize(Offset + sizeof(T), '\0');
    std::memcpy(Image.data() + Offset, &Value, sizeof(T));
}

// A small ELF file: header, the section names, the version block, and the section headers
// (none, the names, the block), in the class Ehdr and Shdr give.
template <class Ehdr, class Shdr>
std::string ElfImage(unsigned char Class)
{
    // The leading NUL is the empty name at offset 0, ".shstrtab" starts at offset 1, and the
    // block's section name starts at 1 + 10 = 11; these are the sh_name values used below.
    const std::string names = std::string("\0.shstrtab\0.tikkora.version\0", 28);
    // Zeros hold the header's place until the offsets are known; the real header is copied in
    // afterwards.
    std::string image(sizeof(Ehdr), '\0');
    const size_t namesAt = image.size();
    image += names;
    const size_t blockAt = image.size();
    image += BlockText;
    const size_t headersAt = image.size();

    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = Class;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shoff = headersAt;
    header.e_shentsize = sizeof(Shdr);
    // Index 0 is the null section, 1 is the names table (hence e_shstrndx 1), and 2 is the block.
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    Put(image, 0, header);

    Shdr namesSection{};
    namesSection.sh_name = 1;
    namesSection.sh_type = SHT_STRTAB;
    namesSection.sh_offset = namesAt;
    namesSection.sh_size = names.size();
    Shdr blockSection{};
    blockSection.sh_name = 11;
    blockSection.sh_type = SHT_PROGBITS;
    blockSection.sh_offset = blockAt;
    blockSection.sh_size = BlockText.size();
    // The first header is left all zero, as ELF requires for section 0.
    Put(image, headersAt, Shdr{});
    Put(image, headersAt + sizeof(Shdr), namesSection);
    Put(image, headersAt + 2 * sizeof(Shdr), blockSection);
    return image;
}

std::string WriteFile(const std::string& Name, const std::string& Contents)
{
    const std::string path = TestStateRoot() + "/" + Name;
    std::ofstream(path, std::ios::binary) << Contents;
    return path;
}

bool ReadsBlock(const std::string& Image)
{
    std::string block;
    // A block that is found but differs in any byte still counts as a failure.
    return GetFileVersionInfo(WriteFile("image", Image), block) && block == BlockText;
}

TEST(VersionInfo, ReadsTheBlockOf32And64BitFiles)
{
    EXPECT_TRUE(ReadsBlock(ElfImage<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64)));
    EXPECT_TRUE(ReadsBlock(ElfImage<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32)));
}

TEST(VersionInfo, FilesWithoutABlockHaveNone)
{
    std::string image = ElfImage<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64);
    std::string otherName = image;
    // The replacement has the same length, so every offset stays valid and only the section name
    // no longer matches.
    otherName.replace(otherName.find(".tikkora"), 8, ".another");
    std::string bigEndian = image;
    bigEndian[EI_DATA] = ELFDATA2MSB;
    std::string block = "left over";
    EXPECT_FALSE(GetFileVersionInfo(WriteFile("text", "MZ just text\n"), block));
    // A failed read still empties the output, so "left over" must not remain.
    EXPECT_TRUE(block.empty());
    EXPECT_FALSE(GetFileVersionInfo(TestStateRoot() + "/missing", block));
    // A directory, not a file.
    EXPECT_FALSE(GetFileVersionInfo(TestStateRoot(), block));
    EXPECT_FALSE(ReadsBlock(otherName));
    EXPECT_FALSE(ReadsBlock(bigEndian));
}

// Damaged files are read without a crash or a huge allocation, and give no block.
TEST(VersionInfo, DamagedFilesGiveNoBlock)
{
    const std::string image = ElfImage<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64);
    // The three section headers are the last bytes of the image.
    const size_t headersAt = image.size() - 3 * sizeof(Elf64_Shdr);
    const size_t blockHeader = headersAt + 2 * sizeof(Elf64_Shdr);
    // Each damage copies the first Size bytes of Value over one field: for example, e_shnum 0xFF00
    // puts the header table far past the file's end, and e_shstrndx 7 names a section beyond the
    // three that exist.
    const struct {
        const char* What;
        size_t Offset;
        uint64_t Value;
        size_t Size;
    } damages[] = {
        {"header table beyond the end", offsetof(Elf64_Ehdr, e_shoff), uint64_t(1) << 62, 8},
        {"header table past the end", offsetof(Elf64_Ehdr, e_shoff), image.size() - 8, 8},
        {"header entries too small", offsetof(Elf64_Ehdr, e_shentsize), 4, 2},
        {"too many sections", offsetof(Elf64_Ehdr, e_shnum), 0xFF00, 2},
        {"names index out of range", offsetof(Elf64_Ehdr, e_shstrndx), 7, 2},
        {"block beyond the end", blockHeader + offsetof(Elf64_Shdr, sh_offset), uint64_t(-16), 8},
        {"block larger than the file", blockHeader + offsetof(Elf64_Shdr, sh_size), 1 << 20, 8},
        {"block without contents", blockHeader + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS, 4},
        {"name beyond the names", blockHeader + offsetof(Elf64_Shdr, sh_name), 1000, 4},
    };
    for (const auto& damage : damages) {
        std::string damaged = image;
        std::memcpy(damaged.data() + damage.Offset, &damage.Value, damage.Size);
        EXPECT_FALSE(ReadsBlock(damaged)) << damage.What;
    }
    // The cuts fall inside the identification bytes, right after the file header, 10 bytes into
    // the section headers, and one byte before the end.
    for (size_t length : {size_t(0), size_t(10), sizeof(Elf64_Ehdr), headersAt + 10, image.size() - 1})
        EXPECT_FALSE(ReadsBlock(image.substr(0, length))) << "cut at " << length;
}

TEST(VersionInfo, QueriesFindEntriesByNameWithoutCase)
{
    std::string value;
    // Both the key names and the hex digits of the translation part differ in case here, and the
    // entry is still found.
    EXPECT_TRUE(VerQueryValue(BlockText, "\\stringfileinfo\\040904B0\\fileversion", value));
    EXPECT_EQ(value, "1.2.3.4");
    EXPECT_FALSE(VerQueryValue(BlockText, "\\StringFileInfo\\040904b0\\Comments", value));
    // A path that names only a group, not a key, has no value.
    EXPECT_FALSE(VerQueryValue(BlockText, "\\StringFileInfo\\040904b0", value));

    uint16_t language = 0;
    uint16_t codePage = 0;
    ASSERT_TRUE(VerQueryTranslation(BlockText, language, codePage));
    EXPECT_EQ(language, 0x0409);
    // The eight hex digits 040904b0 split into the language (the first four) and the code page
    // (the last four).
    EXPECT_EQ(codePage, 0x04b0);
    // Too few digits, a space, a sign, and a missing '=' are all rejected; each entry gets its
    // terminating NUL appended.
    for (const char* bad : {"\\VarFileInfo\\Translation=0409", "\\VarFileInfo\\Translation=0409 4b0",
                            "\\VarFileInfo\\Translation=-40904b0", "\\VarFileInfo\\Translation"})
        EXPECT_FALSE(VerQueryTranslation(std::string(bad) + '\0', language, codePage)) << bad;
}

} // namespace
