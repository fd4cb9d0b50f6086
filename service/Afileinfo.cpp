#include "Afileinfo.h"

#include <algorithm>
#include <limits>

#include "os/Files.h"
#include "os/Registry.h"
#include "os/VersionInfo.h"
#include "rtl/ByteOrder.h"
#include "rtl/Strings.h"

namespace {

// A file time in local time; a time the file system does not keep stays 0.
TDateTime LocalFileTime(int64_t UtcMs)
{
    if (UtcMs == 0)
        return 0;
    return UtcMsToLocalDateTime(UtcMs);
}

// The executable type from the DOS header and the header it points to. A DOS header cut short
// reads as zeros.
TAApplicationType ApplicationType(const TReadOnlyFile& File)
{
    std::string start = File.ReadAt(0, 64);
    start.resize(64, '\0');
    if (start.compare(0, 2, "MZ") != 0)
        return atUnknown;
    const std::string signature = File.ReadAt(FromLittleEndian(std::string_view(start).substr(60, 4)), 4);
    if (signature == std::string("PE\0\0", 4))
        return atWin32;
    if (signature.rfind("NE", 0) == 0)
        return atWin16;
    return atDos;
}

TAFileAttr AttributesOf(uint32_t Word)
{
    TAFileAttr attr;
    // A file whose attributes cannot be read has none, rather than every one.
    if (Word == INVALID_FILE_ATTRIBUTES)
        return attr;
    const struct {
        uint32_t Bit;
        TAFileAttrType Type;
    } map[] = {
        {FILE_ATTRIBUTE_READONLY, fatReadOnly},
        {FILE_ATTRIBUTE_HIDDEN, fatHidden},
        {FILE_ATTRIBUTE_SYSTEM, fatSysFile},
        {0x8, fatVolumeID}, // a volume label: no Linux file is one
        {FILE_ATTRIBUTE_DIRECTORY, fatDirectory},
        {FILE_ATTRIBUTE_ARCHIVE, fatArchive},
    };
    for (const auto& entry : map)
        if (Word & entry.Bit)
            attr.set(entry.Type);
    if (attr.any())
        attr.set(fatAnyFile);
    return attr;
}

// A decimal integer: an optional sign and digits only (not the hexadecimal forms StrToInt takes).
bool IsDecimal(const std::string& S)
{
    const size_t first = !S.empty() && (S[0] == '+' || S[0] == '-') ? 1 : 0;
    return S.size() > first && S.find_first_not_of("0123456789", first) == std::string::npos;
}

// One part of a dotted version: the text up to the first "." as a decimal number (0 when it is
// not one); the part and its dot leave Version.
int TakeVersionPart(std::string& Version)
{
    const size_t dot = Version.find('.');
    const std::string part = Version.substr(0, dot);
    Version = dot == std::string::npos ? std::string() : Version.substr(dot + 1);
    int32_t value = 0;
    return IsDecimal(part) && TryStrToInt(part, value) ? value : 0;
}

// The name the keyboard-layout table gives a language, empty when it has none.
std::string KeyboardLayoutName(const std::string& LanguageCode)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly("\\System\\CurrentControlSet\\Control\\Keyboard Layouts\\0000" + LanguageCode))
        return "";
    return registry.ReadString("Layout Text");
}

} // namespace

TAFileInfo::TAFileInfo(TComponent* Owner) : TComponent(Owner) {}

void TAFileInfo::SetFileName(const std::string& Value)
{
    fileName_ = Value;
    creationTime_ = lastAccessTime_ = lastWriteTime_ = 0;
    size_ = 0;
    attr_.reset();
    for (std::string* text : {&companyName_, &internalName_, &origFileName_, &fileDescription_, &fileVersion_,
                              &legalCopyright_, &legalTrademarks_, &productName_, &productVersion_, &comments_,
                              &language_, &languageCode_})
        text->clear();
    // AppType keeps its value until a file opens.
    if (fileName_.empty())
        return;
    ReadFileFacts();
    attr_ = AttributesOf(GetFileAttributes(fileName_));
    ReadVersionTexts();
}

void TAFileInfo::ReadFileFacts()
{
    const TReadOnlyFile file(fileName_);
    if (!file.IsOpen())
        return;
    const TFileTimes times = file.Times();
    creationTime_ = LocalFileTime(times.CreationUtcMs);
    lastAccessTime_ = LocalFileTime(times.LastAccessUtcMs);
    lastWriteTime_ = LocalFileTime(times.LastWriteUtcMs);
    appType_ = ApplicationType(file);
    // Files beyond the 32-bit range show the largest size it holds rather than a negative one.
    size_ = static_cast<int32_t>(std::min<int64_t>(file.Size(), std::numeric_limits<int32_t>::max()));
}

void TAFileInfo::ReadVersionTexts()
{
    std::string block;
    uint16_t language = 0;
    uint16_t codePage = 0;
    if (!GetFileVersionInfo(fileName_, block) || !VerQueryTranslation(block, language, codePage))
        return;
    languageCode_ = IntToHex(language, 4);
    language_ = KeyboardLayoutName(languageCode_);

    const std::string strings = "\\StringFileInfo\\" + LowerCase(IntToHex(uint32_t(language) << 16 | codePage, 8)) + "\\";
    const struct {
        const char* Key;
        std::string* Text;
    } keys[] = {{"CompanyName", &companyName_},         {"OriginalFilename", &origFileName_},
                {"InternalName", &internalName_},       {"FileDescription", &fileDescription_},
                {"FileVersion", &fileVersion_},         {"LegalCopyright", &legalCopyright_},
                {"LegalTrademarks", &legalTrademarks_}, {"ProductName", &productName_},
                {"ProductVersion", &productVersion_},   {"Comments", &comments_}};
    for (const auto& key : keys)
        VerQueryValue(block, strings + key.Key, *key.Text);
}

int CompareVersion(std::string A, std::string B)
{
    for (int part = 0; part < 4; ++part) {
        const int a = TakeVersionPart(A);
        const int b = TakeVersionPart(B);
        if (a < b)
            return -1;
        if (a > b)
            return 1;
    }
    return 0;
}
