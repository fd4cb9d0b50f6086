/*
 * Reads the running program's version block anew on each call and uses its first translation.
 * Depending on type_, it returns the language code, the language's name from the keyboard-layout
 * registry key, or that translation's string field.
 */
#include "Aversioninfolabel.h"

#include "base/Paths.h"
#include "os/Registry.h"
#include "os/VersionInfo.h"
#include "rtl/Strings.h"

// Setting the type here gives the caption its field's text from the start.
TAVersionInfoLabel::TAVersionInfoLabel(TComponent* Owner) : TCustomLabel(Owner) { SetType(vitCompany); }

void TAVersionInfoLabel::SetType(TAVersionInfoType Value)
{
    type_ = Value;
    SetCaption(GetLabelText());
}

std::string TAVersionInfoLabel::GetLabelText() const
{
    // The order follows the enum up to vitComments, so fields[type_] picks the field. The two
    // language types return before the array is indexed.
    static const char* const fields[] = {"CompanyName",    "InternalName", "FileDescription",
                                         "FileVersion",    "LegalCopyright", "LegalTrademarks",
                                         "ProductName",    "ProductVersion", "Comments"};
    std::string block;
    uint16_t language = 0, codePage = 0;
    if (!GetFileVersionInfo(ProgramFileName(), block) || !VerQueryTranslation(block, language, codePage))
        return "";
    // The language is written as four hex digits; for example, 1033 gives "0409".
    const std::string code = IntToHex(language, 4);
    if (type_ == vitLanguageCode)
        return code;
    if (type_ == vitLanguage) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly("\\System\\CurrentControlSet\\Control\\Keyboard Layouts\\0000" + code))
            return registry.ReadString("Layout Text");
        return code;
    }
    std::string value;
    // The language goes in the high 16 bits and the code page in the low 16. For example, 0x0409
    // with 1252 gives "040904e4".
    const std::string translation = LowerCase(IntToHex((uint32_t(language) << 16) | codePage, 8));
    VerQueryValue(block, "\\StringFileInfo\\" + translation + "\\" + fields[type_], value);
    return value;
}
