// The form data text of binary profiles and its conversion to and from the XML kind.

#include <algorithm>
#include <map>

#include "rtl/Strings.h"
#include "xmllang/AlanguageFormData.h"

namespace {

// Class names, compared exactly and with case, pick the entry formats for lists and string tables.
const std::string ListBox = "TListBox";
const std::string ComboBox = "TComboBox";
const std::string ListView = "TListView";
const std::string StringTable = "TAStringTable";

// Position of the first of the delimiters, tried in order; the end when none is there.
size_t FirstOf(std::string_view Text, std::initializer_list<char> Delimiters)
{
    // Delimiters are tried in order, not by position: in a.b" with the quote tried first, the
    // quote at 3 is found though the dot at 1 comes earlier, so a dot in a quoted caption does not
    // end it.
    for (const char d : Delimiters) {
        const size_t at = Text.find(d);
        if (at != std::string_view::npos)
            return at;
    }
    return Text.size();
}

// Reads the arguments from the front of Text and leaves the rest there.
void TakeArguments(std::string_view& Text, std::string& First, std::string* Second)
{
    First.clear();
    // Quoted, First ends at the closing quote, which is dropped; for an empty pair the closing
    // quote is left and removed below together with the dot.
    if (!Text.empty() && Text[0] == '"') {
        Text.remove_prefix(1);
        if (Text.empty() || Text[0] != '"') {
            const size_t n = FirstOf(Text, {'"', '.', '\t'});
            First = Text.substr(0, n);
            Text.remove_prefix(std::min(n + 1, Text.size()));
        }
    } else {
        // Unquoted, the first argument ends at a dot or a tab, which stays in Text.
        const size_t n = FirstOf(Text, {'.', '\t'});
        First = Text.substr(0, n);
        Text.remove_prefix(n);
    }
    if (Second == nullptr)
        return;
    Second->clear();
    // A closing quote left above and the dot are dropped; with the rest ."Tip" and a tab, Second
    // becomes Tip and Text stops at its closing quote, which ReadFormData skips with the tab; an
    // empty pair leaves Second empty.
    if (!Text.empty() && Text[0] == '"')
        Text.remove_prefix(1);
    if (!Text.empty() && Text[0] == '.')
        Text.remove_prefix(1);
    if (!Text.empty() && Text[0] == '"') {
        Text.remove_prefix(1);
        if (!Text.empty() && Text[0] == '"')
            return;
        const size_t n = FirstOf(Text, {'"', '\t'});
        *Second = Text.substr(0, n);
        Text.remove_prefix(n);
    } else {
        const size_t n = FirstOf(Text, {'\t'});
        *Second = Text.substr(0, n);
        Text.remove_prefix(n);
    }
}

// The lines of a list text (CR LF or LF between them); a line end at the very end adds no line.
std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> lines;
    for (const std::string_view line : SplitLines(Text))
        lines.emplace_back(line);
    return lines;
}

std::string Attribute(const TAXmlNode& Node, const char* Name)
{
    return Node.Attributes.Values(Name);
}

void AddAttribute(TAXmlNode& Node, const char* Name, const std::string& Value)
{
    Node.Attributes.Add(std::string(Name) + "=" + Value);
}

// The lines of the children named ItemName of the first element named ListName, from the
// attribute AttributeName; empty values are skipped unless KeepEmpty.
std::string ListLines(const TAXmlNode& Control, const char* ListName, const char* ItemName, const char* AttributeName,
                      bool KeepEmpty)
{
    // Each kept value ends in CR LF; with KeepEmpty an empty value still makes a line, so lines
    // match items one to one.
    std::string lines;
    const TAXmlNode* list = FindChildElement(Control.Children, ListName);
    for (int i = 0; list != nullptr && i < list->Children.Count(); ++i) {
        const TAXmlNode& item = *list->Children.GetNode(i);
        if (item.Type != xntElement || !SameText(item.Name, ItemName))
            continue;
        const std::string value = Attribute(item, AttributeName);
        if (!value.empty() || KeepEmpty)
            lines += value + "\r\n";
    }
    return lines;
}

} // namespace

// The first element named Name, without regard to case; null when there is none.
TAXmlNode* FindChildElement(const TAXmlNodeList& List, const std::string& Name)
{
    for (int i = 0; i < List.Count(); ++i) {
        TAXmlNode* node = List.GetNode(i);
        if (node->Type == xntElement && SameText(node->Name, Name))
            return node;
    }
    return nullptr;
}

TAXmlNode* FindNamedElement(const TAXmlNodeList& List, const std::string& Name, const std::string& Value)
{
    for (int i = 0; i < List.Count(); ++i) {
        TAXmlNode* node = List.GetNode(i);
        // An empty Name matches any element; the name attribute compares with Value without regard
        // to case.
        if (node->Type == xntElement && (Name.empty() || SameText(node->Name, Name)) &&
            SameText(Attribute(*node, "name"), Value))
            return node;
    }
    return nullptr;
}

std::string HintText(const TAXmlNode& Element)
{
    // Only the first child of the first hint element counts, and only when it is a text node; else
    // the result is empty.
    const TAXmlNode* hint = FindChildElement(Element.Children, "hint");
    const TAXmlNode* text = hint != nullptr ? hint->GetFirstChild() : nullptr;
    return text != nullptr && text->Type == xntText ? text->Value : "";
}

bool StripArguments(const std::string& Text, std::string& First, std::string* Second)
{
    std::string_view rest(Text);
    TakeArguments(rest, First, Second);
    return true;
}

std::string ConvertCtrls(const std::string& Text, bool Reading)
{
    std::string s;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Writing escapes tab, CR, LF, backslash and quote, so an entry's text holds none of its
        // delimiters: a line break of CR LF becomes the four characters \r\n and a quote becomes
        // \q.
        if (!Reading) {
            switch (c) {
            case '\t': s += "\\t"; break;
            case '\r': s += "\\r"; break;
            case '\n': s += "\\n"; break;
            case '\\': s += "\\\\"; break;
            case '"': s += "\\q"; break;
            default: s += c;
            }
            continue;
        }
        char unescaped = '\0';
        // Reading undoes these escapes; any other pair, such as \x, and a backslash at the very
        // end are kept as they are.
        if (c == '\\' && i + 1 < Text.size()) {
            switch (Text[i + 1]) {
            case 't': unescaped = '\t'; break;
            case 'r': unescaped = '\r'; break;
            case 'n': unescaped = '\n'; break;
            case '\\': unescaped = '\\'; break;
            case 'q': unescaped = '"'; break;
            }
        }
        if (unescaped != '\0') {
            s += unescaped;
            ++i;
        } else {
            s += c;
        }
    }
    return s;
}

std::string RemoveDelimiter(const std::string& Text)
{
    // List and string-table lines are written raw between quotes, without escapes, so a tab or
    // quote in them becomes a space: a"b gives a b; line breaks stay.
    std::string s = Text;
    for (char& c : s)
        if (c == '\t' || c == '"')
            c = ' ';
    return s;
}

size_t FindFormDataEntry(const std::string& Data, const std::string& Key)
{
    // A key counts only after a tab or at the start of Data; the result is the position just after
    // it: in A.x, tab, B.y the key B gives 5.
    if (const size_t at = Data.find("\t" + Key); at != std::string::npos)
        return at + 1 + Key.size();
    return Data.compare(0, Key.size(), Key) == 0 ? Key.size() : std::string::npos;
}

void SplitHint(const std::string& Hint, std::string& Tip, std::string& HintText)
{
    const size_t bar = Hint.find('|');
    // Split at the first bar: Open|Opens a file gives tip Open and hint text Opens a file; without
    // a bar all of it is hint text.
    Tip = bar == std::string::npos ? "" : Hint.substr(0, bar);
    HintText = bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

std::string JoinHint(const std::string& Tip, const std::string& HintText)
{
    // Inverse of SplitHint for a tip that is not empty and holds no bar.
    return Tip.empty() ? HintText : Tip + "|" + HintText;
}

std::string TextsEntry(const std::string& Name, const std::string& ClassName, const std::string& Caption,
                       const std::string& Hint)
{
    // Caption OK and hint Close|Closes of Button1, a TButton, give
    // Button1.TButton."OK"."Close|Closes" followed by a tab.
    return Name + "." + ClassName + ".\"" + ConvertCtrls(Caption, false) + "\".\"" +
           ConvertCtrls(Hint, false) + "\"\t";
}

std::string LinesEntry(const std::string& Name, const std::string& ClassName, const std::string& Lines, bool List)
{
    // A list gives Name.Class.Data."lines", a string table Name.Class."lines", each followed by a
    // tab; the lines keep their CR LF.
    return Name + "." + ClassName + (List ? ".Data.\"" : ".\"") + RemoveDelimiter(Lines) + "\"\t";
}

std::vector<TAFormDataEntry> ReadFormData(const std::string& Text)
{
    std::vector<TAFormDataEntry> entries;
    std::string_view rest(Text);
    for (;;) {
        const size_t dot = rest.find('.');
        // Text without a further dot ends the list; a partial entry there is dropped.
        if (dot == std::string_view::npos)
            break;
        // For Button1.TButton."OK"."Tip" and a tab: Name Button1, ClassName TButton, First OK,
        // Second Tip, and the rest starts after that tab.
        TAFormDataEntry entry;
        entry.Name = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
        size_t end = rest.find('.');
        const size_t quote = rest.find('"');
        // The class name ends at the first dot or quote, whichever comes first; a quote ending it
        // stays for TakeArguments.
        const bool quoteEnds = quote < end;
        if (quoteEnds)
            end = quote;
        const size_t tab = rest.find('\t');
        if (tab == std::string_view::npos)
            break;
        // A tab before that end marks a bare Name.Class entry, kept without arguments and skipped
        // by AddFormDataControls.
        if (tab < end) {
            entry.ClassName = rest.substr(0, tab);
            rest.remove_prefix(tab + 1);
            entries.push_back(entry);
            continue;
        }
        entry.ClassName = rest.substr(0, end);
        rest.remove_prefix(quoteEnds ? end : end + 1);
        entry.HasArguments = true;
        // A Data. prefix, in any case, marks a list entry with a single argument, its lines; a
        // string table's lines are its single argument too.
        if (LowerCase(std::string(rest.substr(0, 5))) == "data.") {
            entry.List = true;
            rest.remove_prefix(5);
            TakeArguments(rest, entry.First, nullptr);
        } else {
            TakeArguments(rest, entry.First, entry.ClassName == StringTable ? nullptr : &entry.Second);
        }
        const size_t next = rest.find('\t');
        // Skips to after the next tab; without one the rest is used up and the next pass ends.
        rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void AddFormDataControls(TAXmlNodeList& FormNodes, const std::string& Text)
{
    // Added even when Text holds no entries, so FormNodes always gets a controls element.
    TAXmlNode* controls = FormNodes.AddNode(xntElement, "controls");
    // The texts entry and the "Data." entry of one list component make one element.
    std::map<std::pair<std::string, std::string>, TAXmlNode*> elements;
    auto element = [&](const TAFormDataEntry& entry) {
        // Keyed by name and class, so two components of one name but different classes get
        // separate elements.
        TAXmlNode*& control = elements[{entry.Name, entry.ClassName}];
        if (control == nullptr) {
            control = controls->Children.AddNode(xntElement, "control");
            AddAttribute(*control, "class", entry.ClassName);
            AddAttribute(*control, "name", entry.Name);
        }
        return control;
    };
    for (const TAFormDataEntry& entry : ReadFormData(Text)) {
        if (!entry.HasArguments)
            continue;
        if (entry.ClassName == StringTable) {
            TAXmlNode* strings = element(entry)->Children.AddNode(xntElement, "strings");
            for (const std::string& line : Lines(entry.First)) {
                // Each line is id=value, both trimmed: a line " 12 = Open " gives id 12 and value
                // Open; a line without = or with an empty part is dropped.
                const size_t equals = line.find('=');
                const std::string id = Trim(line.substr(0, equals));
                const std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
                if (id.empty() || value.empty())
                    continue;
                TAXmlNode* string = strings->Children.AddNode(xntElement, "string");
                AddAttribute(*string, "id", id);
                AddAttribute(*string, "value", value);
            }
        } else if (entry.List) {
            // List view lines become column captions with empty ones kept, as ListLines keeps them
            // when writing; other lists drop empty lines.
            const bool columns = entry.ClassName == ListView;
            TAXmlNode* list = element(entry)->Children.AddNode(xntElement, columns ? "columns" : "items");
            for (const std::string& line : Lines(entry.First)) {
                if (line.empty() && !columns)
                    continue;
                AddAttribute(*list->Children.AddNode(xntElement, columns ? "column" : "item"),
                             columns ? "caption" : "value", line);
            }
        } else {
            // Only texts entries carry escapes; an entry with no caption, tip or hint text makes
            // no element, unless its Data entry already did.
            const std::string caption = ConvertCtrls(entry.First, true);
            const std::string hint = ConvertCtrls(entry.Second, true);
            std::string tip, hintText;
            SplitHint(hint, tip, hintText);
            if (caption.empty() && tip.empty() && hintText.empty())
                continue;
            TAXmlNode* control = element(entry);
            if (!caption.empty())
                AddAttribute(*control, "caption", caption);
            if (!tip.empty())
                AddAttribute(*control, "tip", tip);
            if (!hintText.empty())
                control->Children.InsertNode(0, xntElement, "hint")->Children.AddNode(xntText, "")->Value = hintText;
        }
    }
}

std::string BuildFormData(const TAXmlNodeList& FormNodes, const std::string& Initial)
{
    std::string data = Initial;
    const TAXmlNode* controls = FindChildElement(FormNodes, "controls");
    if (controls == nullptr)
        return data;
    // Components nested in a component's own "controls" follow it, depth first.
    std::vector<std::pair<const TAXmlNodeList*, int>> pending{{&controls->Children, 0}};
    while (!pending.empty()) {
        auto& [list, next] = pending.back();
        if (next >= list->Count()) {
            pending.pop_back();
            continue;
        }
        const TAXmlNode& control = *list->GetNode(next++);
        if (control.Type != xntElement)
            continue;
        const std::string name = Attribute(control, "name");
        const std::string className = Attribute(control, "class");
        const std::string hint = JoinHint(Attribute(control, "tip"), HintText(control));
        // A list gives a texts entry and, when it has lines, a Data entry with them, as
        // ReadFormData expects.
        if (className == ListBox || className == ComboBox || className == ListView) {
            data += TextsEntry(name, className, Attribute(control, "caption"), hint);
            const std::string lines = className == ListView
                                          ? ListLines(control, "columns", "column", "caption", true)
                                          : ListLines(control, "items", "item", "value", false);
            if (!lines.empty())
                data += LinesEntry(name, className, lines, true);
        } else if (className == StringTable) {
            std::string lines;
            const TAXmlNode* strings = FindChildElement(control.Children, "strings");
            for (int i = 0; strings != nullptr && i < strings->Children.Count(); ++i) {
                const TAXmlNode& string = *strings->Children.GetNode(i);
                const std::string value = Attribute(string, "value");
                // Strings without a value are left out, as AddFormDataControls drops them when
                // reading.
                if (string.Type == xntElement && SameText(string.Name, "string") && !value.empty())
                    lines += Attribute(string, "id") + "=" + value + "\r\n";
            }
            if (!lines.empty())
                data += LinesEntry(name, className, lines, false);
        } else if (!className.empty()) {
            data += TextsEntry(name, className, Attribute(control, "caption"), hint);
        }
        // Nested controls are written after their parent into the same flat text.
        if (const TAXmlNode* nested = FindChildElement(control.Children, "controls"))
            pending.push_back({&nested->Children, 0});
    }
    return data;
}
