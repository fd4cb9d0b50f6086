#pragma once
// TAFileInfo: a non-visual component that describes one file. Setting FileName reads the file's
// times, size, attributes, executable type and the texts of its version block.

#include <bitset>
#include <cstdint>
#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"

enum TAFileAttrType { fatReadOnly, fatHidden, fatSysFile, fatVolumeID, fatDirectory, fatArchive, fatAnyFile };
using TAFileAttr = std::bitset<fatAnyFile + 1>;

enum TAApplicationType { atUnknown, atWin32, atWin16, atDos };

class TAFileInfo : public TComponent {
public:
    explicit TAFileInfo(TComponent* Owner);

    const std::string& FileName() const { return fileName_; }
    // Reloads everything below.
    void SetFileName(const std::string& Value);

    TDateTime CreationTime() const { return creationTime_; }     // local time
    TDateTime LastAccessTime() const { return lastAccessTime_; } // local time
    TDateTime LastWriteTime() const { return lastWriteTime_; }   // local time
    int32_t Size() const { return size_; }
    TAFileAttr Attr() const { return attr_; }
    const std::string& CompanyName() const { return companyName_; }
    const std::string& InternalName() const { return internalName_; }
    const std::string& OrigFileName() const { return origFileName_; }
    const std::string& FileDescription() const { return fileDescription_; }
    const std::string& FileVersion() const { return fileVersion_; }
    const std::string& LegalCopyright() const { return legalCopyright_; }
    const std::string& LegalTrademarks() const { return legalTrademarks_; }
    const std::string& ProductName() const { return productName_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::string& Comments() const { return comments_; }
    // The version block's language as the keyboard-layout table names it, and its identifier as
    // four upper-case hexadecimal digits (0409).
    const std::string& Language() const { return language_; }
    const std::string& LanguageCode() const { return languageCode_; }
    TAApplicationType AppType() const { return appType_; }

private:
    void ReadFileFacts();
    void ReadVersionTexts();

    std::string fileName_;
    TDateTime creationTime_ = 0;
    TDateTime lastAccessTime_ = 0;
    TDateTime lastWriteTime_ = 0;
    int32_t size_ = 0;
    TAFileAttr attr_;
    std::string companyName_, internalName_, origFileName_, fileDescription_, fileVersion_, legalCopyright_,
        legalTrademarks_, productName_, productVersion_, comments_;
    std::string language_, languageCode_;
    TAApplicationType appType_ = atUnknown;
};

// Compares two dotted versions by their first four parts, read as decimal numbers (a missing or
// unreadable part counts 0): -1 when A is lower, 1 when higher, 0 when the four parts are equal.
int CompareVersion(std::string A, std::string B);
