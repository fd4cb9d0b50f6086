#pragma once
// Profile (INI) files with the Windows rules:
// - section and key names are compared without regard to case; blanks around section names,
//   keys and values are trimmed, and a value in a pair of double or single quotes loses them;
// - lines starting with ";" are comments; a ";" after a value belongs to the value;
// - a missing or unreadable file reads as empty;
// - of sections or keys standing twice, the first counts: it is read, written and listed,
//   and lists name it once, where it first stands;
// - every read sees the file as it is now and every write stores the file at once, in place:
//   other lines, comments and the order stay; a new key goes after the last key of its section,
//   a new section at the end of the file. The object keeps the file parsed as long as the file
//   keeps its identity (FileIdentity.h: the same file, size and change times), so that reading
//   a long list key by key costs one parse.
// Lines are read with CR LF, LF or a lone CR at their end and written with CR LF. An object is
// for one thread at a time (its reads keep what they parsed).
// A write that cannot be stored raises EIniFileException "Unable to write to <file>"; so does
// one that the file could not read back as written (a line break anywhere, a "]" in the
// section, a key that is empty or holds "=" or starts with "[" or ";").

#include <cstdint>
#include <memory>
#include <string>

#include "Component.h"
#include "base/FileIdentity.h"

class TStrings;
struct TIniContent;

class TIniFile : public TObject {
public:
    explicit TIniFile(std::string FileName);
    ~TIniFile() override;

    const std::string& FileName() const { return fileName_; }

    // Default when the section or key is absent; a key with an empty value reads as empty.
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    // The value by StrToIntDef's rules ("$" and "0x" hexadecimal included).
    int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // Any integer other than 0 is true; written as "1" or "0".
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // These replace the contents of Strings: the key names of a section in file order, the
    // section names in file order, and the section's lines as key=value.
    void ReadSection(const std::string& Section, TStrings& Strings) const;
    void ReadSections(TStrings& Strings) const;
    void ReadSectionValues(const std::string& Section, TStrings& Strings) const;
    // A section exists when it holds at least one key.
    bool SectionExists(const std::string& Section) const;
    bool ValueExists(const std::string& Section, const std::string& Ident) const;

    // Remove every header of the section with its lines / every line of the key. Removing
    // what is not there leaves the file untouched (a missing file is not created).
    void EraseSection(const std::string& Section);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    // Writes are stored at once, so there is nothing left to flush.
    void UpdateFile() {}

private:
    // The file as it is now, parsed again only when its identity changed.
    std::shared_ptr<const TIniContent> Content() const;

    std::string fileName_;
    mutable std::shared_ptr<const TIniContent> content_;
    mutable TFileIdentity identity_;
};
