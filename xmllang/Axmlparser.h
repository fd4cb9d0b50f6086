#pragma once
// A small XML parser: turns XML text into a tree of nodes and writes such a tree back as
// indented XML. It reads its own lenient subset: it works line by line, collapses white space,
// knows double-quoted attribute values, the named references of Acharset and numeric references.
// It never opens the DOCTYPE's SYSTEM file and never expands declared entities. Trees of any
// depth are read, written and freed without recursion.
//
// Text in memory is UTF-8. A file is read in the encoding its byte-order mark shows (UTF-8,
// UTF-16 or UTF-32, either byte order), that its first characters show (UTF-16 or UTF-32 without
// a mark), or that its prologue names: files labelled ISO-8859-1 or US-ASCII, or without a label,
// are read as Latin-1, any other set the system knows (ISO-8859-2 to -10, KOI8-R, ...) is
// converted, and a set it does not know is refused. A file is written in the encoding its
// prologue names.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/StringList.h"

class TStream;

enum TAXmlNodeType : uint8_t { xntPI, xntElement, xntText, xntCData, xntComment };
enum TADtdNodeType : uint8_t { dntElement, dntEntity, dntNotation, dntAttList };
enum TAEncodingType : uint8_t {
    etIso88591, etIso88592, etIso88593, etIso88594, etIso88595, etIso88596, etIso88597,
    etIso88598, etIso88599, etIso885910, etUsAscii, etUtf8, etUtf16
};

// The encoding text of a value ("" outside the table).
std::string EncodingText(TAEncodingType Encoding);
// Whether a file's first bytes (32 are enough) begin with "<?xml" (without regard to case), in
// the encoding their byte-order mark or first characters show.
bool StartsWithXmlPrologue(const std::string& FirstBytes);

class TAXmlNode;

// The nodes of one level; owns them. OwnerNode is the node whose children these are (none for
// the root list). Operations given a node of another list do nothing or yield none.
class TAXmlNodeList {
public:
    explicit TAXmlNodeList(TAXmlNode* OwnerNode) : OwnerNode(OwnerNode) {}
    ~TAXmlNodeList();
    TAXmlNodeList(const TAXmlNodeList&) = delete;
    TAXmlNodeList& operator=(const TAXmlNodeList&) = delete;

    TAXmlNode* const OwnerNode;

    int Count() const { return static_cast<int>(nodes_.size()); }
    TAXmlNode* AddNode(TAXmlNodeType Type, const std::string& Name, const TStrings* Attributes = nullptr);
    // An index below 0 or not below the count appends.
    TAXmlNode* InsertNode(int Index, TAXmlNodeType Type, const std::string& Name,
                          const TStrings* Attributes = nullptr);
    void DeleteNode(int Index);
    void DeleteNode(TAXmlNode* Node);
    void MoveNode(int From, int To);
    void Clear();

    TAXmlNode* GetNode(int Index) const;
    TAXmlNode* GetFirstNode() const { return GetNode(0); }
    TAXmlNode* GetLastNode() const { return GetNode(Count() - 1); }
    TAXmlNode* GetNextNode(const TAXmlNode* Node) const;
    TAXmlNode* GetPrevNode(const TAXmlNode* Node) const;
    // Puts Node (which joins this list) at an existing index and hands back the node that was
    // there; nothing happens and Node comes back when the index is out of range.
    std::unique_ptr<TAXmlNode> SetNode(int Index, std::unique_ptr<TAXmlNode> Node);

    // Position of Node in this list, -1 when it is not here.
    int IndexOf(const TAXmlNode* Node) const;
    // Moves every node out (for freeing deep trees without recursion).
    void ReleaseAll(std::vector<std::unique_ptr<TAXmlNode>>& Into);

private:
    std::vector<std::unique_ptr<TAXmlNode>> nodes_;
};

class TAXmlNode : public TObject {
public:
    TAXmlNode(TAXmlNodeList* OwnerList, const std::string& Name, const TStrings* Attributes = nullptr);
    // Frees the whole subtree, without recursion.
    ~TAXmlNode() override;

    std::string Name;
    std::string Value;
    TAXmlNodeType Type = xntElement;
    TAXmlNodeList* OwnerList;
    TAXmlNodeList Children{this};
    // name=value lines in document order, values decoded.
    TStringList Attributes;
    void SetAttributes(const TStrings& Value) { Attributes.Assign(Value); }

    int GetIndex() const;
    TAXmlNode* GetParent() const;
    TAXmlNode* GetFirstChild() const { return Children.GetFirstNode(); }
    TAXmlNode* GetLastChild() const { return Children.GetLastNode(); }
    TAXmlNode* GetNextChild(const TAXmlNode* Child) const { return Children.GetNextNode(Child); }
    TAXmlNode* GetPrevChild(const TAXmlNode* Child) const { return Children.GetPrevNode(Child); }
    TAXmlNode* GetNext() const;
    TAXmlNode* GetPrev() const;
};

class TADtdNode : public TObject {
public:
    std::string Name;
    std::string Value; // the rest of the declaration
    TADtdNodeType Type = dntElement;
    TStringList Attributes; // never filled by the parser
    void SetAttributes(const TStrings& Value) { Attributes.Assign(Value); }
};

class TADtdNodeList {
public:
    int Count() const { return static_cast<int>(nodes_.size()); }
    TADtdNode* AddNode(TADtdNodeType Type, const std::string& Name, const std::string& Value);
    TADtdNode* InsertNode(int Index, TADtdNodeType Type, const std::string& Name, const std::string& Value);
    void DeleteNode(int Index);
    void DeleteNode(TADtdNode* Node);
    void MoveNode(int From, int To);
    void Clear() { nodes_.clear(); }
    TADtdNode* GetNode(int Index) const;
    std::unique_ptr<TADtdNode> SetNode(int Index, std::unique_ptr<TADtdNode> Node);

private:
    int IndexOf(const TADtdNode* Node) const;
    std::vector<std::unique_ptr<TADtdNode>> nodes_;
};

using TAXmlProgressEvent = std::function<void(TObject* Sender, int Index)>;

class TAXmlParser : public TComponent {
public:
    explicit TAXmlParser(TComponent* Owner);

    TAXmlNodeList& XmlNodes() { return xmlNodes_; }
    TADtdNodeList& DtdNodes() { return dtdNodes_; }
    // The XML text, one line per entry: the input of parsing and the output of building.
    TStringList& Xml() { return xml_; }
    void SetXml(const TStrings& Value) { xml_.Assign(Value); }
    // The token lines of the last parse.
    const TStringList& ParseData() const { return parseData_; }
    // Prologue pseudo-attributes other than version and encoding, as name=value lines.
    TStringList& Attributes() { return attributes_; }
    void SetAttributes(const TStrings& Value) { attributes_.Assign(Value); }
    // The message of the last failed load or save.
    const std::string& LastError() const { return lastError_; }

    // The prologue's encoding, written by BuildXml: the encoding SaveToFile writes in. A load
    // leaves etUtf8, the text in memory.
    TAEncodingType Encoding = etUtf8;
    std::string Version = "1.0";
    std::string DtdName;
    std::string DtdFileName; // stored and written back, never opened
    int Indent = 3;

    TAXmlProgressEvent OnProgress;
    TNotifyEvent BeforeParse, AfterParse, BeforeBuild, AfterBuild;

    // Load the text into Xml and parse it. False, with LastError, when the file cannot be read,
    // names an encoding the system does not know ("Unsupported encoding") or holds bytes that
    // are no text in its encoding; the tree then stays as it was.
    bool LoadFromFile(const std::string& FileName);
    bool LoadFromStream(TStream& Stream);
    // Write Xml as it is (run BuildXml first), in the encoding its prologue names (UTF-8 without
    // one); a character that encoding lacks is written as a numeric character reference. False,
    // with LastError, on failure, and for an encoding the system does not know.
    bool SaveToFile(const std::string& FileName);
    bool SaveToStream(TStream& Stream);

    // Rebuilds XmlNodes from Xml; always true: malformed input yields a partial tree.
    bool ParseXml();
    // Rebuilds Xml from the prologue fields, the DOCTYPE fields and XmlNodes.
    void BuildXml();

    // The first node matching a path of names ("/" or "\" between them, without regard to
    // case), below List (XmlNodes when none); none when nothing matches.
    TAXmlNode* FindNodeByPath(const std::string& Path, TAXmlNodeList* List = nullptr);
    // 1-based position of Sub outside double quotes, without regard to case; 0 when absent.
    static int UnquotedPos(const std::string& Text, const std::string& Sub);
    std::string GetEncodingText() const { return EncodingText(Encoding); }

private:
    bool Save(const std::function<void(const std::string& Bytes)>& Write);
    void Progress(int Index);
    void BuildParseData();
    // Outside double quotes (when they matter) white space collapses to one blank.
    void AddTag(const std::string& Tag, bool QuotesMatter = true);
    void AddData(const std::string& Data);
    void ParseXmlData();
    void SetPrologue(const std::string& Line);
    void SetDtd(const std::string& Line);
    // Returns the new element when it has content to read, else none.
    TAXmlNode* AddElementNode(TAXmlNodeList& List, const std::string& Line);
    void AddPINode(TAXmlNodeList& List, const std::string& Line);
    void AddTextNode(TAXmlNodeList& List, const std::string& Line);
    void AddCDataNode(TAXmlNodeList& List, const std::string& Line);
    void AddCommentNode(TAXmlNodeList& List, const std::string& Line);
    void BuildXmlPart();

    TAXmlNodeList xmlNodes_{nullptr};
    TADtdNodeList dtdNodes_;
    TStringList xml_;
    TStringList parseData_;
    TStringList attributes_;
    std::string lastError_;
};
