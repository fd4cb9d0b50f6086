/*
 * Keeps a message header as a list of "Name: value" lines, keeps a part's Content-Type with its
 * parameters, and writes a part's header block. Field methods find a line by the name before its
 * first colon, compared without regard to case, and write values trimmed and folded so that a line
 * end continues the field; ArrangeFields moves Received fields to the front, Cc and Bcc next to
 * To, and the MIME fields to the end. TARfc822Content keeps the whole Content-Type value and its
 * pieces in step: SetContent and SetDisposition parse the value into type and AttributeList, while
 * SetType and SetAttribute rebuild the value from them. Parameter and GetFileName decode RFC 2231
 * and RFC 2047 forms to UTF-8, and BuildContentHeader breaks long lines at a limit.
 */
#include "mail/MessageHeader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "mail/Arfc822converter.h"
#include "mail/MessageText.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"

namespace {

// Used by TrimChars and RemoveChars below: S1 is trimmed from types and dispositions, S2 (S1 plus
// quotes) from encodings, and S3 from parameter pieces; S4, which lacks the blank, is removed from
// inside a type.
const std::string S1 = " \t\r\n()[]";
const std::string S2 = S1 + "\"'";
const std::string S3 = " \t\r\n";
const std::string S4 = "\t\r\n";

// Every line end of a value becomes CR LF followed by white space, so that it continues the
// field instead of starting a new one.
std::string Folded(const std::string& Value)
{
    std::string s;
    for (size_t i = 0; i < Value.size(); ++i) {
        const char c = Value[i];
        if (c != '\r' && c != '\n') {
            s += c;
            continue;
        }
        // CR LF counts as one line end. Example: "a\nb" gives "a\r\n b", while "a\r\n\tb" keeps
        // its tab and gets no added blank.
        if (c == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n')
            ++i;
        s += "\r\n";
        if (i + 1 >= Value.size() || (Value[i + 1] != ' ' && Value[i + 1] != '\t'))
            s += ' ';
    }
    return s;
}

bool ValidName(const std::string& Name)
{
    // A colon would cut the name short when FieldName reads the line back, and a line end would
    // split the field.
    return !Name.empty() && Name.find_first_of(":\r\n") == std::string::npos;
}

// The name of a field line, or false for a line without ":".
bool FieldName(const std::string& Line, std::string& Name)
{
    const size_t colon = Line.find(':');
    if (colon == std::string::npos)
        return false;
    // The name is not trimmed: "Subject :" gives "Subject ", which won't match "Subject".
    Name = Line.substr(0, colon);
    return true;
}

std::string FieldValue(const std::string& Line)
{
    const size_t colon = Line.find(':');
    if (colon == std::string::npos)
        return "";
    // Continuation lines stay in the value; "To:" gives an empty value.
    const size_t start = Line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : Line.substr(start);
}

// A parameter's value as written: a quoted string loses its quotes and its escapes ("\\\"" is a
// quote); anything else is trimmed.
std::string ParameterValue(const std::string& Written)
{
    const std::string value = Trim(Written);
    if (value.empty() || value[0] != '"')
        return value;
    std::string s;
    // Example: the written "a\"b" gives a"b; without a closing quote, the rest of the text is
    // taken.
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i)
        s += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
    return s;
}

// The pieces of a parameter text at each ";" outside double quotes.
std::vector<std::string> SplitParameters(const std::string& Text)
{
    // Starting with one piece means the result is never empty; GetFileName relies on that.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == ';' && !quoted) {
            pieces.emplace_back();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        pieces.back() += c;
        // A character escaped inside quotes is carried along, so \" doesn't end the quote.
        // Example: a="x;y"; b=1 splits into a="x;y" and " b=1".
        if (c == '\\' && quoted && i + 1 < Text.size())
            pieces.back() += Text[++i];
    }
    return pieces;
}

int HexDigit(char c)
{
    const size_t at = std::string("0123456789abcdef").find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// The value of the parameter Name among name=value items, in its RFC 2231 forms too
// (Name*=charset'language'%XX..., and sections Name*0, Name*1*, ...), as UTF-8; a plain value
// has its RFC 2047 words decoded. Empty when there is no such parameter.
std::string ParameterText(const std::vector<std::string>& Items, const std::string& Name)
{
    std::string plain;
    bool havePlain = false;
    std::map<int, std::pair<bool, std::string>> sections; // number: encoded, value
    const std::string lowerName = LowerCase(Name);
    for (const std::string& item : Items) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = LowerCase(Trim(item.substr(0, equals)));
        const std::string value = ParameterValue(item.substr(equals + 1));
        if (name == lowerName && !havePlain) {
            plain = value;
            havePlain = true;
        } else if (name.size() > lowerName.size() && name.compare(0, lowerName.size(), lowerName) == 0 &&
                   name[lowerName.size()] == '*') {
            std::string number = name.substr(lowerName.size() + 1);
            // For Name "filename": "filename*" is encoded section 0, "filename*0" is plain section
            // 0, and "filename*1*" is encoded section 1. Allowing at most four digits keeps stoi
            // in range, and emplace keeps the first of a repeated number.
            const bool encoded = number.empty() || number.back() == '*';
            if (!number.empty() && number.back() == '*')
                number.pop_back();
            if (number.empty())
                number = "0";
            if (number.size() <= 4 && number.find_first_not_of("0123456789") == std::string::npos)
                sections.emplace(std::stoi(number), std::make_pair(encoded, value));
        }
    }
    // Any section outranks the plain value.
    if (sections.empty())
        return DecodeRfc2047Text(plain);
    std::string bytes, charset;
    int expected = 0;
    for (const auto& [number, section] : sections) {
        // Sections are read in number order from 0; a gap ends them, and with no section 0 no
        // bytes are taken.
        if (number != expected++)
            break; // a missing section ends the value
        std::string value = section.second;
        if (!section.first) {
            bytes += value;
            continue;
        }
        if (number == 0) {
            // Only section 0 holds charset'language': when both apostrophes are present, the
            // charset is kept and the language dropped.
            const size_t first = value.find('\''), second = first == std::string::npos ? first : value.find('\'', first + 1);
            if (second != std::string::npos) {
                charset = value.substr(0, first);
                value.erase(0, second + 1);
            }
        }
        for (size_t i = 0; i < value.size(); ++i) {
            // Example: "caf%C3%A9" after utf-8'' gives the bytes of "café" in UTF-8; a "%" not
            // followed by two hex digits stays as it is.
            if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
                bytes += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
                i += 2;
            } else {
                bytes += value[i];
            }
        }
    }
    return CharsetTextToUtf8(charset.empty() ? "us-ascii" : charset, bytes);
}

// "Name: value" or, when longer than Limit with its line end, the value on a continuation line.
std::string FoldedLine(const std::string& Name, const std::string& Value, int Limit)
{
    const std::string line = Name + ": " + Value + "\r\n";
    // The limit counts the CR LF: a 70-character Content-Disposition value makes 19 + 2 + 70 + 2 =
    // 93 > 80, so the value moves to its own line after eight blanks.
    return static_cast<int>(line.size()) > Limit ? Name + ":\r\n        " + Value + "\r\n" : line;
}

} // namespace

void TARfc822Header::AddFieldValue(const std::string& Name, const std::string& Value)
{
    InsertFieldValue(Count(), Name, Value);
}

void TARfc822Header::InsertFieldValue(int Index, const std::string& Name, const std::string& Value)
{
    // Blank names or values add nothing, so no empty "Name:" line is ever made here.
    if (Name.empty() || Value.empty() || Trim(Name).empty() || Trim(Value).empty())
        return;
    // The name is cut at its first colon and trimmed: "X-A: junk" gives "X-A".
    const std::string name = Trim(Trim(Name).substr(0, Trim(Name).find(':')));
    if (!ValidName(name))
        return;
    Insert(Index, name + ": " + Folded(Trim(Value)));
}

std::string TARfc822Header::GetValueByName(const std::string& Name) const
{
    std::string name;
    for (int i = 0; i < Count(); ++i)
        if (FieldName(Strings(i), name) && SameText(name, Name))
            return FieldValue(Strings(i));
    return "";
}

void TARfc822Header::SetValueByName(const std::string& Name, const std::string& Value)
{
    std::string name;
    for (int i = 0; i < Count(); ++i) {
        // Only the first match changes: an empty Value deletes it, and otherwise it is rewritten
        // with Name's spelling; a Name containing a colon or line end leaves the line as it is.
        if (!FieldName(Strings(i), name) || !SameText(name, Name))
            continue;
        if (Value.empty())
            Delete(i);
        else if (ValidName(Name))
            SetStrings(i, Name + ": " + Folded(Trim(Value)));
        return;
    }
    // With no match, an empty Value adds nothing.
    AddFieldValue(Name, Value);
}

std::string TARfc822Header::GetValue(int Index) const
{
    return Index >= 0 && Index < Count() ? FieldValue(Strings(Index)) : "";
}

void TARfc822Header::SetValue(int Index, const std::string& Value)
{
    std::string name;
    // Unlike SetValueByName, the value is not trimmed, and an empty one changes nothing.
    if (Index >= 0 && Index < Count() && FieldName(Strings(Index), name) && !Value.empty())
        SetStrings(Index, name + ": " + Folded(Value));
}

std::string TARfc822Header::GetFieldName(int Index) const
{
    std::string name;
    return Index >= 0 && Index < Count() && FieldName(Strings(Index), name) ? name : "";
}

void TARfc822Header::SetFieldName(int Index, const std::string& Name)
{
    std::string name;
    if (Index < 0 || Index >= Count() || !FieldName(Strings(Index), name) || !ValidName(Name))
        return;
    const std::string value = GetValue(Index);
    // A line with an empty value keeps its name.
    if (!value.empty())
        SetStrings(Index, Name + ": " + value);
}

void TARfc822Header::DeleteFieldValues(const std::string& Name)
{
    std::string name;
    // Going backwards means deletions don't shift lines still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (FieldName(Strings(i), name) && SameText(name, Name))
            Delete(i);
}

void TARfc822Header::MoveField(int From, int To)
{
    if (From < 0 || From >= Count())
        return;
    const std::string line = Strings(From);
    Delete(From);
    // To is clamped after the deletion, and a From of -1, as FirstNamed returns for a missing
    // field, does nothing. Example: in five lines, moving 0 to 4 deletes first, then inserts at 4,
    // the new end.
    Insert(std::min(std::max(To, 0), Count()), line);
}

int TARfc822Header::FirstNamed(const char* LowerCaseName) const
{
    std::string name;
    for (int i = 0; i < Count(); ++i)
        if (FieldName(Strings(i), name) && LowerCase(name) == LowerCaseName)
            return i;
    return -1;
}

void TARfc822Header::ArrangeFields()
{
    std::string name;
    auto isReceived = [&](int i) { return FieldName(Strings(i), name) && LowerCase(name) == "received"; };
    int received = 0;
    for (int i = 0; i < Count(); ++i)
        received += isReceived(i) ? 1 : 0;
    // A stable partition: the Received fields first, each part in its own order.
    for (int moved = 0; moved < Count(); ++moved) {
        int other = -1;
        for (int i = 0; i < received && other < 0; ++i)
            if (!isReceived(i))
                other = i;
        if (other < 0)
            break;
        MoveField(other, Count() - 1);
    }
    const int to = FirstNamed("to");
    // A To at index 0, or no To at all, moves nothing. To's index is taken before the move: From,
    // To, Subject, Cc becomes From, Cc, To, Subject, while a Cc already before To ends up just
    // after it.
    if (to > 0) {
        MoveField(FirstNamed("cc"), to);
        MoveField(FirstNamed("bcc"), to + 1);
    }
    // Each field is moved to the same last index in turn, which leaves them at the end in this
    // order; a missing one is skipped.
    const int last = Count() - 1;
    for (const char* field : {"mime-version", "content-type", "content-transfer-encoding"})
        MoveField(FirstNamed(field), last);
}

TARfc822Content::TARfc822Content() : type_("text/plain"), encoding_("7bit")
{
    UpdateContent(false);
}

void TARfc822Content::Assign(const TARfc822Content& Source)
{
    // Copies the parsed state without parsing content_ again.
    content_ = Source.content_;
    type_ = Source.type_;
    encoding_ = Source.encoding_;
    disposition_ = Source.disposition_;
    AttributeList.Assign(Source.AttributeList);
}

void TARfc822Content::SetContent(const std::string& Value)
{
    // The comparison is with the normalized content_, so a different spelling of the same value is
    // parsed again.
    if (Value == content_)
        return;
    content_ = TrimChars(Value, S1);
    UpdateContent(true);
}

void TARfc822Content::SetType(const std::string& Value)
{
    if (Value == type_)
        return;
    // Example: " Text/HTML " gives "text/html"; the parameters stay, and content_ is rebuilt with
    // them.
    type_ = RemoveChars(TrimChars(LowerCase(Value), S1), S4);
    UpdateContent(false);
}

void TARfc822Content::SetEncoding(const std::string& Value)
{
    if (Value == encoding_)
        return;
    const std::string value = RemoveChars(TrimChars(LowerCase(Value), S2), S4);
    encoding_ = value;
    // A known word inside the value replaces it, with later words in the list winning:
    // "\"Base64\"" gives base64, and an unknown value stays lowered. content_ doesn't hold the
    // encoding, so it isn't rebuilt.
    for (const char* word : {"7bit", "8bit", "quoted-printable", "base64", "binary"})
        if (value.find(word) != std::string::npos)
            encoding_ = word;
}

void TARfc822Content::SetDisposition(const std::string& Value)
{
    if (Value == disposition_)
        return;
    // A tab inside a quoted value is part of it (a file name made safe later turns it into "_").
    disposition_ = RemoveChars(TrimChars(Value, S1), "\r\n");
    // Parsing content_ again rebuilds AttributeList from it.
    UpdateContent(true);
}

namespace {

// The value as a quoted string, its quotes and backslashes escaped, without line ends.
std::string QuotedValue(const std::string& Value)
{
    std::string quoted = "\"";
    for (const char c : RemoveChars(Value, "\r\n"))
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string ParameterItem(const std::string& Name, const std::string& Value)
{
    const std::string value = RemoveChars(Value, "\r\n");
    // An ASCII value is written quoted; anything else is written in the RFC 2231 form, with
    // charset utf-8 for valid UTF-8 bytes and iso-8859-1 otherwise.
    if (std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
        return Name + "=" + QuotedValue(value);
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded = Name + "*=" + (IsValidUtf8(value) ? "utf-8" : "iso-8859-1") + "''";
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Every other byte becomes %XX in upper-case hex: a blank gives %20, while "." stays as it
        // is.
        if (std::isalnum(u) || std::strchr("!#$&+-.^_`|~", c) != nullptr)
            encoded += c;
        else
            encoded += {'%', digits[u >> 4], digits[u & 15]};
    }
    return encoded;
}

void TARfc822Content::SetAttribute(const std::string& Name, const std::string& Value)
{
    // Outer quotes of Value are dropped before quoting, so "\"x\"" and "x" are written alike.
    const std::string item = "=" + QuotedValue(TrimChars(Value, "\""));
    std::string name;
    for (int i = 0; i < AttributeList.Count(); ++i) {
        const std::string line = AttributeList.Strings(i);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && SameText(line.substr(0, equals), Name)) {
            // The name is matched without regard to case, and the existing item keeps its own
            // spelling.
            AttributeList.SetStrings(i, line.substr(0, equals) + item);
            UpdateContent(false);
            return;
        }
    }
    AttributeList.Add(Name + item);
    UpdateContent(false);
}

std::string TARfc822Content::GetAttribute(const std::string& Name) const
{
    for (int i = 0; i < AttributeList.Count(); ++i) {
        const std::string line = AttributeList.Strings(i);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && SameText(line.substr(0, equals), Name))
            return ParameterValue(line.substr(equals + 1));
    }
    return "";
}

std::string TARfc822Content::Parameter(const std::string& Name) const
{
    std::vector<std::string> items;
    for (int i = 0; i < AttributeList.Count(); ++i)
        items.push_back(AttributeList.Strings(i));
    return ParameterText(items, Name);
}

std::string TARfc822Content::GetFileName() const
{
    std::string name = Parameter("name");
    if (name.empty()) {
        std::vector<std::string> items = SplitParameters(disposition_);
        // Drops the disposition type: attachment; filename=a.txt leaves filename=a.txt, which is
        // read as a.txt.
        items.erase(items.begin()); // the disposition type
        name = ParameterText(items, "filename");
    }
    return name;
}

void TARfc822Content::UpdateContent(bool Parse)
{
    if (Parse) {
        AttributeList.Clear();
        type_ = content_;
        const size_t semicolon = content_.find(';');
        if (semicolon != std::string::npos) {
            type_ = content_.substr(0, semicolon);
            // A ";" inside a quoted value separates nothing.
            const std::vector<std::string> pieces = SplitParameters(TrimChars(content_.substr(semicolon + 1), " ;\t"));
            for (size_t i = 0; i < pieces.size(); ++i) {
                const std::string piece = TrimChars(pieces[i], S3);
                // Empty pieces are dropped except the last: "multipart/mixed;" leaves one empty
                // item, which the rebuilt value and BuildContentHeader skip.
                if (!piece.empty() || i + 1 == pieces.size())
                    AttributeList.Add(RemoveChars(piece, "\r\n"));
            }
        }
        type_ = RemoveChars(type_, S4);
    }
    std::string main = TrimChars(LowerCase(type_), S3);
    std::string sub = main;
    size_t slash = main.find('/');
    // A backslash splits as well: "Text\Plain" gives text/plain.
    if (slash == std::string::npos)
        slash = main.find('\\');
    if (slash != std::string::npos) {
        sub = Trim(main.substr(slash + 1));
        main = Trim(main.substr(0, slash));
    }
    // Without both halves, as in "text/", the value and parameters are emptied.
    if (main.empty() || sub.empty()) {
        content_.clear();
        AttributeList.Clear();
        return;
    }
    // Only content_ is normalized here; type_ is not lowered.
    content_ = main + "/" + sub;
    for (int i = 0; i < AttributeList.Count(); ++i)
        if (!AttributeList.Strings(i).empty())
            content_ += "; " + AttributeList.Strings(i);
}

std::string BuildContentHeader(const TARfc822Content& Content, int Limit)
{
    // Items added to the list directly are written without line ends too.
    std::string attributes;
    for (int i = 0; i < Content.AttributeList.Count(); ++i) {
        const std::string item = RemoveChars(Content.AttributeList.Strings(i), "\r\n");
        if (!item.empty())
            attributes += (attributes.empty() ? "" : "; ") + item;
    }
    std::string line = "Content-Type: " + Content.Type();
    if (!attributes.empty()) {
        // The check counts the type line and the "; " but not the CR LF; past the limit, the
        // parameters go on a continuation line after eight blanks. Example: "Content-Type:
        // text/plain" with charset="utf-8" gives 24 + 15 + 2 = 41.
        if (static_cast<int>(line.size() + attributes.size() + 2) > Limit)
            line += "; \r\n        " + attributes;
        else
            line += "; " + attributes;
    }
    std::string header = line + "\r\n";
    // A multipart container gets neither Content-Transfer-Encoding nor Content-Disposition.
    if (!SameText(Content.Type().substr(0, 10), "multipart/")) {
        if (!Content.Encoding().empty())
            header += FoldedLine("Content-Transfer-Encoding", Content.Encoding(), Limit);
        if (!Content.Disposition().empty())
            header += FoldedLine("Content-Disposition", Content.Disposition(), Limit);
    }
    // The blank line ends the part's header.
    return header + "\r\n";
}
