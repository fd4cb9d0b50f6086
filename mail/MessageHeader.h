#pragma once
// The header of a message: its field lines (name, ":", blank, value) with access by name and by
// index and a fixed order of some fields; the Content-Type value of one part split into type and
// attributes, with its transfer encoding and disposition; and the MIME header lines of a part.
//
// A value never starts a header line of its own: a line end in a value is written as a folded
// continuation line, and names with a line end or ":" are refused.

#include <string>

#include "rtl/StringList.h"

class TARfc822Header : public TStringList {
public:
    void AddFieldValue(const std::string& Name, const std::string& Value);
    // Nothing for an empty or blank name or value; a name is cut before its first ":".
    void InsertFieldValue(int Index, const std::string& Name, const std::string& Value);
    // The first field of that name (without regard to case).
    std::string GetValueByName(const std::string& Name) const;
    // Replaces (or, for an empty value, deletes) the first field of that name; adds one when none.
    void SetValueByName(const std::string& Name, const std::string& Value);
    std::string GetValue(int Index) const;
    void SetValue(int Index, const std::string& Value);
    std::string GetFieldName(int Index) const;
    void SetFieldName(int Index, const std::string& Name);
    void DeleteFieldValues(const std::string& Name);
    // Received fields first, Cc and Bcc after To, and Mime-Version, Content-Type and
    // Content-Transfer-Encoding last.
    void ArrangeFields();

private:
    void MoveField(int From, int To);
    int FirstNamed(const char* LowerCaseName) const;
};

class TARfc822Content : public TObject {
public:
    TARfc822Content();

    // The Content-Type value as rebuilt: lower-case type "/" subtype, then "; " and each attribute.
    const std::string& Content() const { return content_; }
    // The Content-Type text before the first ";".
    const std::string& Type() const { return type_; }
    // The transfer encoding, lower case, normalised.
    const std::string& Encoding() const { return encoding_; }
    const std::string& Disposition() const { return disposition_; }
    TStringList AttributeList; // name=value items, in order

    // Copies the four texts and the attributes.
    void Assign(const TARfc822Content& Source);
    void SetContent(const std::string& Value);
    void SetType(const std::string& Value);
    void SetEncoding(const std::string& Value);
    void SetDisposition(const std::string& Value);
    void SetAttributeList(const TStrings& Value) { AttributeList.Assign(Value); }
    void SetAttribute(const std::string& Name, const std::string& Value);
    std::string GetAttribute(const std::string& Name) const;
    // The value of a type parameter as UTF-8: quotes and escapes read, RFC 2231 forms and
    // sections joined and decoded, RFC 2047 words decoded; empty when there is none.
    std::string Parameter(const std::string& Name) const;
    // The "name" parameter, else the disposition's "filename" parameter (read as Parameter).
    std::string GetFileName() const;
    void UpdateContent(bool Parse);

private:
    std::string content_, type_, encoding_, disposition_;
};

// A parameter item for a part's attribute list: Name="value" (quotes and backslashes escaped)
// for ASCII text, the RFC 2231 form Name*=utf-8''%XX... for other text.
std::string ParameterItem(const std::string& Name, const std::string& Value);

// The MIME header lines of one part, folded at Limit, and the empty line that ends them.
std::string BuildContentHeader(const TARfc822Content& Content, int Limit);
