/*
 * Holds an XML document both as lines of text (xml_) and as an owned node tree (xmlNodes_), and
 * converts between the two. Loading turns the file's bytes into UTF-8, chosen by byte-order mark,
 * by a 16- or 32-bit signature, or by the prologue's label. It then tokenizes the lines into one
 * token per line in parseData_ and builds the tree from those tokens. The prologue and the DOCTYPE
 * do not become nodes; they go to Version, Encoding, attributes_ and the DTD fields. Saving writes
 * whatever xml_ holds, so BuildXml must run first for changes to the tree to reach the file. Node
 * lists own their nodes through unique_ptr, and tokenizing, building, writing and freeing all use
 * loops rather than recursion.
 */
#include "xmllang/Axmlparser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "os/Charsets.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "xmllang/Acharset.h"
#include "xmllang/TextEncoding.h"

namespace {

// Each label's position is the TAEncodingType value it stands for. EncodingText reads this table
// by position and SetPrologue maps labels back to positions, so the order must match the enum.
constexpr const char* EncodingTexts[] = {"ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5",
                                         "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10",
                                         "US-ASCII",   "UTF-8",      "UTF-16"};
constexpr int EncodingCount = sizeof(EncodingTexts) / sizeof(EncodingTexts[0]);

// Indentation stops growing at a depth no profile reaches, so that a very deep tree is not
// written as a text the square of its size.
constexpr size_t DeepestIndent = 100;

// Each keyword's position is the TADtdNodeType it stands for. SetDtd stores the matched index as
// the node type, and BuildXml indexes this table by that type.
constexpr const char* DtdKeywords[] = {"<!ELEMENT ", "<!ENTITY ", "<!NOTATION ", "<!ATTLIST "};

// Only the four XML white-space characters count here; SplitAttributes instead treats every
// character up to the space as blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Case-insensitive prefix test; At must not exceed S.size().
bool StartsWithText(const std::string& S, size_t At, const char* Prefix)
{
    const size_t n = std::strlen(Prefix);
    return S.size() - At >= n && SameText(S.substr(At, n), Prefix);
}

// Entity-encoded, with tabs and line ends as numeric references so that they survive a reading.
std::string EncodeValue(const std::string& Text)
{
    std::string s;
    // Entities are encoded first and the numeric references added afterwards, so the "&" of a
    // reference is never encoded a second time.
    for (const char c : EncodeCharEntities(Text)) {
        if (c == '\t')
            s += "&#9;";
        else if (c == '\n')
            s += "&#10;";
        else if (c == '\r')
            s += "&#13;";
        else
            s += c;
    }
    return s;
}

// The text before the end of a name: the first tab, else the first blank, outside quotes
// (0-based; npos when neither is there).
size_t NameEnd(const std::string& Text)
{
    // UnquotedPos returns 1-based positions with 0 for none, so at - 1 is the index of the
    // delimiter. Example: "item value=1" has no tab; its blank gives 5, so the result is 4 and the
    // name is "item". A tab anywhere takes precedence over an earlier blank.
    int at = TAXmlParser::UnquotedPos(Text, "\t");
    if (at == 0)
        at = TAXmlParser::UnquotedPos(Text, " ");
    return at == 0 ? std::string::npos : static_cast<size_t>(at - 1);
}

// name=value pairs of a tag's attribute text. A value in double quotes runs to the closing
// quote (and may be empty); an unquoted one to the next double quote, blank or tab. A rest
// without "=" is one name with an empty value. One pass over the text.
void SplitAttributes(const std::string& Text, TStrings& Into)
{
    // Every control character counts as a blank here, not just the four IsBlank accepts.
    auto skipBlanks = [&](size_t at) {
        while (at < Text.size() && static_cast<unsigned char>(Text[at]) <= ' ')
            ++at;
        return at;
    };
    // The next quote, blank and tab at or after a position, each searched again only once the
    // reading has passed it, so that unquoted values cost no search to the end each.
    struct NextOf {
        char c;
        bool valid = false;
        size_t found = 0;
        size_t operator()(const std::string& Text, size_t At)
        {
            // A search runs again only when the stored hit lies behind the reading position. A
            // stored npos is never less than At, so once a character is missing it is not searched
            // for again.
            if (!valid || found < At)
                found = Text.find(c, At), valid = true;
            return found;
        }
    } nextQuote{'"'}, nextBlank{' '}, nextTab{'\t'};
    for (size_t at = skipBlanks(0); at < Text.size(); at = skipBlanks(at)) {
        const size_t equals = Text.find('=', at);
        // A rest with no "=" becomes a name with an empty value: "checked" is added as "checked=".
        if (equals == std::string::npos) {
            Into.Add(Trim(Text.substr(at)) + "=");
            return;
        }
        const std::string name = Trim(Text.substr(at, equals - at));
        at = skipBlanks(equals + 1);
        size_t end;
        std::string value;
        // A quoted value runs to the next quote with no unquoting of any kind; an unclosed quote
        // takes the rest of the text.
        if (at < Text.size() && Text[at] == '"') {
            end = Text.find('"', at + 1);
            value = Text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        } else {
            end = nextQuote(Text, at);
            if (end == std::string::npos)
                end = nextBlank(Text, at);
            if (end == std::string::npos)
                end = nextTab(Text, at);
            value = Text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        // The value is trimmed and then entity-decoded; the name is only trimmed.
        Into.Add(name + "=" + DecodeCharEntities(Trim(value)));
        if (end == std::string::npos)
            return;
        // Steps past the closing quote or the delimiter, so the next pair starts after it.
        at = end + 1;
    }
}

// The encoding label of a prologue at the start of the bytes; "" when there is none.
std::string PrologueEncodingLabel(const std::string& Bytes)
{
    // Only a prologue at byte 0 counts, and only its text before "?>" is searched (the whole text
    // if there is no "?>"). It is lowercased to find "encoding", and the label is uppercased for
    // the comparisons callers make. Example: encoding='utf-8' gives "UTF-8"; a missing "=", a
    // missing opening quote or an unclosed quote gives "".
    if (!StartsWithText(Bytes, 0, "<?xml"))
        return "";
    const std::string prologue = LowerCase(Bytes.substr(0, Bytes.find("?>")));
    size_t at = prologue.find("encoding");
    if (at == std::string::npos)
        return "";
    at += 8;
    while (at < prologue.size() && IsBlank(prologue[at]))
        ++at;
    if (at >= prologue.size() || prologue[at] != '=')
        return "";
    ++at;
    while (at < prologue.size() && IsBlank(prologue[at]))
        ++at;
    if (at >= prologue.size() || (prologue[at] != '"' && prologue[at] != '\''))
        return "";
    const size_t close = prologue.find(prologue[at], at + 1);
    return UpperCase(prologue.substr(at + 1, close == std::string::npos ? 0 : close - at - 1));
}

// A document whose first bytes show its encoding (XML 1.0, appendix F): a byte-order mark, or
// "<" and "?" in units of 16 or 32 bits. Skip is the length of the mark, Unit that of a character
// of ASCII.
struct Signature {
    std::string_view Bytes;
    const char* Charset;
    size_t Skip;
    size_t Unit;
};
constexpr std::string_view Mark(const char* Bytes, size_t Size) { return {Bytes, Size}; }
const Signature Signatures[] = {
    {Mark("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4, 4}, {Mark("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4, 4},
    {Mark("\xFE\xFF", 2), "UTF-16BE", 2, 2},         {Mark("\xFF\xFE", 2), "UTF-16LE", 2, 2},
    {Mark("\xEF\xBB\xBF", 3), "UTF-8", 3, 1},        {Mark("\x00\x00\x00<", 4), "UTF-32BE", 0, 4},
    {Mark("<\x00\x00\x00", 4), "UTF-32LE", 0, 4},     {Mark("\x00<\x00?", 4), "UTF-16BE", 0, 2},
    {Mark("<\x00?\x00", 4), "UTF-16LE", 0, 2},
};

// The first entry that matches wins, so entries whose bytes begin with a shorter entry's bytes
// must stay ahead of it.
const Signature* FindSignature(const std::string& Bytes)
{
    for (const Signature& signature : Signatures)
        if (Bytes.starts_with(signature.Bytes))
            return &signature;
    return nullptr;
}

// Whether a set writes ASCII as ASCII, as a prologue that names it must be written.
bool IsAsciiCompatible(const std::string& Charset)
{
    // The five characters "<?xml" are converted; a set that fails the conversion, or writes them
    // as other bytes, does not count as ASCII-compatible.
    std::string bytes;
    return Utf8ToCharset(Charset, "<?xml", bytes) && bytes == "<?xml";
}

// The file's bytes as UTF-8 text; false (with a message) for an encoding that cannot be read.
// Files without a label, or labelled ISO-8859-1 or US-ASCII, are read as Latin-1; so are those
// whose label names a set of wider units (UTF-16, say) while their bytes are 8-bit text, as an
// older writer left them. The rest is converted from what its mark or label names.
bool FileTextToUtf8(std::string& Text, std::string& Error)
{
    std::string charset;
    // A mark or signature takes precedence over any label. Its Skip bytes (the mark) are removed
    // before conversion, while a signature without a mark (Skip 0) keeps its "<" in the text.
    if (const Signature* signature = FindSignature(Text)) {
        Text.erase(0, signature->Skip);
        charset = signature->Charset;
    } else {
        charset = PrologueEncodingLabel(Text);
        if (charset.empty() || charset == "ISO-8859-1" || charset == "US-ASCII" ||
            (IsKnownCharset(charset) && !IsAsciiCompatible(charset))) {
            Text = Latin1ToUtf8(Text);
            return true;
        }
    }
    // Reached both for a mark's charset and for a label that needs converting; an unknown label
    // ends the load here.
    if (!IsKnownCharset(charset)) {
        Error = "Unsupported encoding \"" + charset + "\"";
        return false;
    }
    std::string utf8;
    if (!CharsetToUtf8(charset, Text, utf8)) {
        Error = "The text is not in its encoding \"" + charset + "\"";
        return false;
    }
    Text = std::move(utf8);
    return true;
}

// The text (UTF-8) in the encoding its prologue names; UTF-8 without one. A character that
// encoding lacks is written as a numeric character reference.
bool TextToFileBytes(const std::string& Text, std::string& Bytes, std::string& Error)
{
    // The label is read from the UTF-8 text itself, which is the prologue BuildXml wrote from the
    // encoding's text. "ISO-8859-1" is converted here, not copied. The callback writes an
    // unmappable character as a decimal reference; for example, U+20AC in ISO-8859-1 becomes
    // "&#8364;".
    const std::string charset = PrologueEncodingLabel(Text);
    if (charset.empty() || charset == "UTF-8") {
        Bytes = Text;
        return true;
    }
    if (!IsKnownCharset(charset)) {
        Error = "Unsupported encoding \"" + charset + "\"";
        return false;
    }
    if (!Utf8ToCharset(charset, Text, Bytes, [](char32_t Code) { return "&#" + std::to_string(Code) + ";"; })) {
        Error = "The text cannot be written in its encoding \"" + charset + "\"";
        return false;
    }
    return true;
}

// The operations both owning node lists share. Indexes out of range do nothing or yield none.
template <typename T>
T* InsertOwned(std::vector<std::unique_ptr<T>>& Nodes, int Index, std::unique_ptr<T> Node)
{
    // The pointer is taken before the move, since Node is empty afterwards. An Index of -1, or any
    // index out of range, appends; AddNode relies on this.
    T* added = Node.get();
    if (Index < 0 || Index >= static_cast<int>(Nodes.size()))
        Nodes.push_back(std::move(Node));
    else
        Nodes.insert(Nodes.begin() + Index, std::move(Node));
    return added;
}

template <typename T>
void EraseOwned(std::vector<std::unique_ptr<T>>& Nodes, int Index)
{
    // Out-of-range indexes do nothing, so DeleteNode(IndexOf(x)) for a node that is not in the
    // list is a no-op.
    if (Index >= 0 && Index < static_cast<int>(Nodes.size()))
        Nodes.erase(Nodes.begin() + Index);
}

template <typename T>
void MoveOwned(std::vector<std::unique_ptr<T>>& Nodes, int From, int To)
{
    const int count = static_cast<int>(Nodes.size());
    // The node ends up at index To of the final list. Example: [a, b, c] with From 0 and To 2
    // becomes [b, c] after the erase, then [b, c, a].
    if (From < 0 || From >= count || To < 0 || To >= count || From == To)
        return;
    auto node = std::move(Nodes[From]);
    Nodes.erase(Nodes.begin() + From);
    Nodes.insert(Nodes.begin() + To, std::move(node));
}

template <typename T>
T* OwnedAt(const std::vector<std::unique_ptr<T>>& Nodes, int Index)
{
    return Index >= 0 && Index < static_cast<int>(Nodes.size()) ? Nodes[Index].get() : nullptr;
}

} // namespace

bool StartsWithXmlPrologue(const std::string& FirstBytes)
{
    // With a signature, exactly five ASCII units after the mark (Skip + 5 * Unit bytes) are
    // converted and compared; without one, the raw bytes are compared. A failed conversion gives
    // false, and fewer bytes than needed are simply converted as they are.
    std::string text = FirstBytes;
    if (const Signature* signature = FindSignature(FirstBytes))
        if (!CharsetToUtf8(signature->Charset, FirstBytes.substr(signature->Skip, 5 * signature->Unit), text))
            return false;
    return StartsWithText(text, 0, "<?xml");
}

std::string EncodingText(TAEncodingType Encoding)
{
    // Values past the end of the table give "".
    return Encoding < EncodingCount ? EncodingTexts[Encoding] : "";
}

// ---- node lists ----

TAXmlNodeList::~TAXmlNodeList()
{
    Clear();
}

TAXmlNode* TAXmlNodeList::AddNode(TAXmlNodeType Type, const std::string& Name, const TStrings* Attributes)
{
    return InsertNode(-1, Type, Name, Attributes);
}

TAXmlNode* TAXmlNodeList::InsertNode(int Index, TAXmlNodeType Type, const std::string& Name,
                                     const TStrings* Attributes)
{
    // The node records this list as its OwnerList, which IndexOf, GetIndex, GetParent and the
    // sibling lookups depend on.
    auto node = std::make_unique<TAXmlNode>(this, Name, Attributes);
    node->Type = Type;
    return InsertOwned(nodes_, Index, std::move(node));
}

void TAXmlNodeList::DeleteNode(int Index)
{
    EraseOwned(nodes_, Index);
}

void TAXmlNodeList::DeleteNode(TAXmlNode* Node)
{
    // A node from another list, or null, has index -1, so nothing is deleted.
    DeleteNode(IndexOf(Node));
}

void TAXmlNodeList::MoveNode(int From, int To)
{
    MoveOwned(nodes_, From, To);
}

void TAXmlNodeList::Clear()
{
    // Each node frees its own subtree without recursion.
    nodes_.clear();
}

TAXmlNode* TAXmlNodeList::GetNode(int Index) const
{
    return OwnedAt(nodes_, Index);
}

TAXmlNode* TAXmlNodeList::GetNextNode(const TAXmlNode* Node) const
{
    const int index = IndexOf(Node);
    // A node not in this list gives nullptr, and so does a neighbour past either end, through
    // OwnedAt's range check.
    return index < 0 ? nullptr : GetNode(index + 1);
}

TAXmlNode* TAXmlNodeList::GetPrevNode(const TAXmlNode* Node) const
{
    const int index = IndexOf(Node);
    return index < 0 ? nullptr : GetNode(index - 1);
}

std::unique_ptr<TAXmlNode> TAXmlNodeList::SetNode(int Index, std::unique_ptr<TAXmlNode> Node)
{
    // A bad index or a null Node changes nothing and returns the argument itself. Otherwise the
    // result is the replaced node, detached from this list (OwnerList null), and the caller now
    // owns it.
    if (Index < 0 || Index >= Count() || !Node)
        return Node;
    Node->OwnerList = this;
    std::swap(nodes_[Index], Node);
    Node->OwnerList = nullptr;
    return Node;
}

int TAXmlNodeList::IndexOf(const TAXmlNode* Node) const
{
    // The OwnerList check rejects a node from another list without scanning.
    if (Node == nullptr || Node->OwnerList != this)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (nodes_[i].get() == Node)
            return i;
    return -1;
}

void TAXmlNodeList::ReleaseAll(std::vector<std::unique_ptr<TAXmlNode>>& Into)
{
    // Hands ownership of every node to Into and leaves this list empty; the destructor of
    // TAXmlNode uses this to flatten a subtree.
    for (auto& node : nodes_)
        Into.push_back(std::move(node));
    nodes_.clear();
}

// ---- nodes ----

TAXmlNode::TAXmlNode(TAXmlNodeList* OwnerList, const std::string& Name, const TStrings* Attributes)
    : Name(Name), OwnerList(OwnerList)
{
    if (Attributes != nullptr)
        this->Attributes.Assign(*Attributes);
}

TAXmlNode::~TAXmlNode()
{
    // Each popped node's children move into pending before that node is destroyed. Its own
    // destructor therefore finds Children empty, and a subtree of any depth is freed without
    // recursion.
    std::vector<std::unique_ptr<TAXmlNode>> pending;
    Children.ReleaseAll(pending);
    while (!pending.empty()) {
        std::unique_ptr<TAXmlNode> node = std::move(pending.back());
        pending.pop_back();
        node->Children.ReleaseAll(pending);
    }
}

int TAXmlNode::GetIndex() const
{
    // -1 for a node that belongs to no list.
    return OwnerList != nullptr ? OwnerList->IndexOf(this) : -1;
}

TAXmlNode* TAXmlNode::GetParent() const
{
    // The parent is the node that owns this node's list; a node in no list has none.
    return OwnerList != nullptr ? OwnerList->OwnerNode : nullptr;
}

TAXmlNode* TAXmlNode::GetNext() const
{
    return OwnerList != nullptr ? OwnerList->GetNextNode(this) : nullptr;
}

TAXmlNode* TAXmlNode::GetPrev() const
{
    return OwnerList != nullptr ? OwnerList->GetPrevNode(this) : nullptr;
}

// ---- declarations ----

TADtdNode* TADtdNodeList::AddNode(TADtdNodeType Type, const std::string& Name, const std::string& Value)
{
    return InsertNode(-1, Type, Name, Value);
}

TADtdNode* TADtdNodeList::InsertNode(int Index, TADtdNodeType Type, const std::string& Name,
                                     const std::string& Value)
{
    auto node = std::make_unique<TADtdNode>();
    node->Type = Type;
    node->Name = Name;
    node->Value = Value;
    return InsertOwned(nodes_, Index, std::move(node));
}

void TADtdNodeList::DeleteNode(int Index)
{
    EraseOwned(nodes_, Index);
}

void TADtdNodeList::DeleteNode(TADtdNode* Node)
{
    DeleteNode(IndexOf(Node));
}

void TADtdNodeList::MoveNode(int From, int To)
{
    MoveOwned(nodes_, From, To);
}

TADtdNode* TADtdNodeList::GetNode(int Index) const
{
    return OwnedAt(nodes_, Index);
}

std::unique_ptr<TADtdNode> TADtdNodeList::SetNode(int Index, std::unique_ptr<TADtdNode> Node)
{
    // DTD nodes record no owner, so the swap is the only step; the replaced node is returned to
    // the caller, or the argument itself when nothing was replaced.
    if (Index >= 0 && Index < Count() && Node)
        std::swap(nodes_[Index], Node);
    return Node;
}

int TADtdNodeList::IndexOf(const TADtdNode* Node) const
{
    // Linear scan by address; null or a node that is absent gives -1.
    for (int i = 0; i < Count(); ++i)
        if (nodes_[i].get() == Node)
            return i;
    return -1;
}

// ---- parser ----

TAXmlParser::TAXmlParser(TComponent* Owner) : TComponent(Owner) {}

void TAXmlParser::Progress(int Index)
{
    if (OnProgress)
        OnProgress(this, Index);
}

bool TAXmlParser::LoadFromFile(const std::string& FileName)
{
    // Errors from opening the file become lastError_ and a false result; LoadFromStream clears
    // lastError_ again when it starts.
    lastError_.clear();
    try {
        TFileStream stream(FileName, fmOpenRead);
        return LoadFromStream(stream);
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

bool TAXmlParser::LoadFromStream(TStream& Stream)
{
    lastError_.clear();
    std::string text;
    try {
        char buffer[65536];
        // Reads 64 KiB at a time until Read returns 0 or less, so the whole stream is held in
        // memory before conversion.
        for (;;) {
            const int64_t n = Stream.Read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
    // On failure lastError_ holds the message, and xml_ and the tree keep what they held before,
    // since nothing has been replaced yet.
    if (!FileTextToUtf8(text, lastError_))
        return false;
    xml_.SetText(text);
    const bool parsed = ParseXml();
    // Overrides any value SetPrologue took from the label, so a later BuildXml writes the prologue
    // for the UTF-8 text in memory.
    Encoding = etUtf8; // what the text in memory is now
    return parsed;
}

bool TAXmlParser::SaveToFile(const std::string& FileName)
{
    // The file is created only inside Write, which Save calls only after the conversion has
    // succeeded; an error creating it is caught in Save.
    return Save([&](const std::string& Bytes) {
        TFileStream stream(FileName, fmCreate);
        stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    });
}

bool TAXmlParser::SaveToStream(TStream& Stream)
{
    return Save([&](const std::string& Bytes) { Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size())); });
}

bool TAXmlParser::Save(const std::function<void(const std::string& Bytes)>& Write)
{
    lastError_.clear();
    std::string bytes;
    // Converted before anything is written: a text that cannot be leaves an existing file as it is.
    if (!TextToFileBytes(xml_.Text(), bytes, lastError_))
        return false;
    try {
        Write(bytes);
        return true;
    } catch (const Exception& e) {
        lastError_ = e.Message();
        return false;
    }
}

bool TAXmlParser::ParseXml()
{
    // Only the tree is cleared here. The prologue and DOCTYPE fields change only where the new
    // document sets them. Progress runs from 0 to 50 while tokenizing and from 50 to 100 while the
    // tree is built, and the result is always true.
    xmlNodes_.Clear();
    if (BeforeParse)
        BeforeParse(this);
    Progress(0);
    BuildParseData();
    ParseXmlData();
    Progress(100);
    if (AfterParse)
        AfterParse(this);
    return true;
}

// The tokenizer: one token line per tag, comment, processing instruction, CDATA section,
// DOCTYPE and text. Line ends add nothing, so a token spanning lines is joined without a
// separator. The quote flag is shared by all states and never reset, as the format has it.
void TAXmlParser::BuildParseData()
{
    // sBetween is the state before the first element and after the DOCTYPE; text seen in it is
    // dropped. sSubset is inside the DOCTYPE's "[ ... ]".
    enum State { sBetween, sStartTag, sEndTag, sContent, sDoctype, sSubset, sComment, sPI, sCData };
    parseData_.Clear();
    std::string tag, data;
    State state = sBetween;
    bool quoted = false;
    const int lineCount = xml_.Count();
    for (int i = 0; i < lineCount; ++i) {
        const std::string line = xml_.Strings(i);
        size_t p = 0;
        // Case-sensitive comparison at the current position; a prefix that runs past the line's
        // end simply does not match.
        auto startsWith = [&](const char* s) { return line.compare(p, std::strlen(s), s) == 0; };
        // A quoted stretch still open at a ">" that ends the line is closed there, and the ">" lost.
        auto quoteAwareAppend = [&] {
            const char c = line[p++];
            if (c == '"')
                quoted = !quoted;
            if (quoted && c == '>' && p == line.size())
                quoted = false;
            else
                tag += c;
        };
        while (p < line.size()) {
            const char c = line[p];
            const size_t rest = line.size() - p;
            switch (state) {
            case sBetween:
            case sContent:
                // Text is gathered only in sContent, so text before the first tag or right after
                // the DOCTYPE is lost.
                if (c != '<') {
                    if (state == sContent)
                        data += c;
                    ++p;
                    break;
                }
                // Any text gathered so far becomes its own token before each tag starts, with its
                // blanks collapsed by AddData.
                AddData(data);
                data.clear();
                if (rest >= 10 && StartsWithText(line, p, "<!DOCTYPE ")) {
                    tag = "<!DOCTYPE ", p += 10, state = sDoctype;
                } else if (rest >= 10 && StartsWithText(line, p, "<![CDATA[")) {
                    tag = "<![CDATA[", p += 9, state = sCData;
                } else if (rest >= 3 && startsWith("<?")) {
                    tag = "<?", p += 2, state = sPI;
                } else if (rest >= 4 && startsWith("<!--")) {
                    tag = "<!--", p += 4, state = sComment;
                } else if (state == sContent && startsWith("</")) {
                    // "</" opens an end tag only in content; before the first element it begins a
                    // start tag instead.
                    tag = "</", p += 2, state = sEndTag;
                } else {
                    // Any other "<", including "<!" forms not matched above, begins a start tag.
                    tag = "<", ++p, state = sStartTag;
                }
                break;
            case sStartTag:
                // A start tag ends at ">" or "/>" outside quotes, and the token keeps its
                // delimiters so that ParseXmlData can tell the kinds apart.
                if (!quoted && c == '>') {
                    AddTag(tag + ">");
                    ++p, state = sContent;
                } else if (!quoted && startsWith("/>")) {
                    AddTag(tag + "/>");
                    p += 2, state = sContent;
                } else {
                    quoteAwareAppend();
                }
                break;
            case sEndTag:
                // An end tag ends at the first ">", even inside quotes, but its quotes still flip
                // the shared flag.
                if (c == '>') {
                    AddTag(tag + ">");
                    ++p, state = sContent;
                } else {
                    if (c == '"')
                        quoted = !quoted;
                    tag += c, ++p;
                }
                break;
            case sDoctype:
                if (!quoted && c == '>') {
                    AddTag(tag + ">");
                    ++p, state = sBetween;
                } else {
                    // Entering the subset means a ">" inside it cannot end the DOCTYPE; only a "]"
                    // outside quotes returns to sDoctype.
                    if (c == '[')
                        state = sSubset;
                    quoteAwareAppend();
                }
                break;
            case sSubset:
                if (!quoted && c == ']')
                    state = sDoctype;
                quoteAwareAppend();
                break;
            case sComment:
                // Quotes mean nothing in a comment; it ends at the first "-->".
                if (startsWith("-->")) {
                    // Quotes are ignored while blanks are collapsed, so a lone quote in a comment
                    // does not keep its blanks as they are.
                    AddTag(tag + "-->", false);
                    p += 3, state = sContent;
                } else {
                    tag += c, ++p;
                }
                break;
            case sPI:
                if (!quoted && startsWith("?>")) {
                    AddTag(tag + "?>");
                    p += 2, state = sContent;
                } else {
                    quoteAwareAppend();
                }
                break;
            case sCData:
                // Quotes are ordinary characters here; the section ends at the first "]]>".
                if (startsWith("]]>")) {
                    AddTag(tag + "]]>");
                    p += 3, state = sContent;
                } else {
                    tag += c, ++p;
                }
                break;
            }
        }
        // Tokenizing reports 0 up to below 50 by lines done; lineCount is at least 1 inside the
        // loop, so the division is defined.
        Progress(i * 50 / lineCount);
    }
}

void TAXmlParser::AddTag(const std::string& Tag, bool QuotesMatter)
{
    // Runs of blanks outside quotes become one space, while quoted text keeps its blanks exactly.
    // Example: <a   b="x  y"> becomes <a b="x  y">. A token that is blank once trimmed is dropped.
    std::string s;
    bool quoted = false;
    for (size_t i = 0; i < Tag.size(); ++i) {
        const char c = Tag[i];
        if (c == '"' && QuotesMatter)
            quoted = !quoted;
        if (!quoted && IsBlank(c)) {
            s += ' ';
            while (i + 1 < Tag.size() && IsBlank(Tag[i + 1]))
                ++i;
        } else {
            s += c;
        }
    }
    s = Trim(s);
    if (!s.empty())
        parseData_.Add(s);
}

void TAXmlParser::AddData(const std::string& Data)
{
    // Every run of blanks becomes one space, so text content loses its line breaks and
    // indentation; text made only of blanks yields no token.
    std::string s;
    for (size_t i = 0; i < Data.size(); ++i) {
        if (IsBlank(Data[i])) {
            s += ' ';
            while (i + 1 < Data.size() && IsBlank(Data[i + 1]))
                ++i;
        } else {
            s += Data[i];
        }
    }
    s = Trim(s);
    if (!s.empty())
        parseData_.Add(s);
}

// Builds the tree from the token lines with an explicit stack of open elements, so that the
// depth of a document costs no stack. An end tag other than the expected one closes the open
// element and is consumed; at the top level it ends the parse.
void TAXmlParser::ParseXmlData()
{
    struct OpenElement {
        TAXmlNodeList* children;
        std::string endTag;
    };
    // Each open element keeps the list its children go into and the end tag that closes it.
    // Elements still open at the end stay in the tree as they are.
    std::vector<OpenElement> open;
    const int lineCount = parseData_.Count();
    for (int i = 0; i < lineCount; ++i) {
        const std::string line = parseData_.Strings(i);
        TAXmlNodeList& list = open.empty() ? xmlNodes_ : *open.back().children;
        // The expected end tag is matched case-insensitively and is checked before any other kind
        // of token.
        if (!open.empty() && SameText(line, open.back().endTag)) {
            open.pop_back();
        } else if (StartsWithText(line, 0, "<!DOCTYPE ")) {
            SetDtd(line);
        } else if (StartsWithText(line, 0, "<![CDATA[")) {
            AddCDataNode(list, line);
        } else if (StartsWithText(line, 0, "<?XML")) {
            // The prologue is taken case-insensitively at any depth and never becomes a node;
            // other processing instructions become xntPI nodes below.
            SetPrologue(line);
        } else if (line.compare(0, 4, "<!--") == 0) {
            AddCommentNode(list, line);
        } else if (line.compare(0, 2, "<?") == 0) {
            AddPINode(list, line);
        } else if (line.compare(0, 2, "</") == 0) {
            // A stray end tag at the top level ends the parse, and every token after it is
            // ignored.
            if (open.empty())
                break;
            open.pop_back();
        } else if (line[0] == '<') {
            // AddElementNode returns null for a self-closing or unterminated tag, so nothing is
            // opened for it.
            if (TAXmlNode* element = AddElementNode(list, line))
                open.push_back({&element->Children, "</" + element->Name + ">"});
        } else {
            AddTextNode(list, line);
        }
        // Building reports 50 to 100. Example: with 4 tokens, it reports 62 after the first and
        // 100 after the last.
        Progress((i + 1) * 50 / lineCount + 50);
    }
}

TAXmlNode* TAXmlParser::AddElementNode(TAXmlNodeList& List, const std::string& Line)
{
    std::string text = Trim(Line.substr(1));
    // "/>" is searched first, outside quotes. Example: for item value="a"/> the "/" is at index
    // 14, UnquotedPos gives 15, and substr(0, 14) keeps item value="a". NameEnd then splits off
    // the name "item" and the attribute text value="a".
    int end = UnquotedPos(text, "/>");
    const bool empty = end > 0;
    if (!empty)
        end = UnquotedPos(text, ">");
    // No ">" outside quotes means the tag is not added at all.
    if (end == 0)
        return nullptr;
    text = text.substr(0, end - 1);
    const size_t nameEnd = NameEnd(text);
    TAXmlNode* node = List.AddNode(xntElement, Trim(text.substr(0, nameEnd)));
    if (nameEnd != std::string::npos)
        SplitAttributes(text.substr(nameEnd + 1), node->Attributes);
    // A self-closing element is still added to the list, but nothing is returned for the caller to
    // open.
    return empty ? nullptr : node;
}

void TAXmlParser::AddPINode(TAXmlNodeList& List, const std::string& Line)
{
    // A processing instruction is split like a start tag, so its content is kept only as
    // name=value pairs in Attributes.
    std::string text = Trim(Line.substr(2));
    const int end = UnquotedPos(text, "?>");
    if (end == 0)
        return;
    text = text.substr(0, end - 1);
    const size_t nameEnd = NameEnd(text);
    TAXmlNode* node = List.AddNode(xntPI, Trim(text.substr(0, nameEnd)));
    if (nameEnd != std::string::npos)
        SplitAttributes(text.substr(nameEnd + 1), node->Attributes);
}

void TAXmlParser::AddTextNode(TAXmlNodeList& List, const std::string& Line)
{
    List.AddNode(xntText, "")->Value = DecodeCharEntities(Trim(Line));
}

void TAXmlParser::AddCDataNode(TAXmlNodeList& List, const std::string& Line)
{
    // The value runs from after the 9-character opener to the first "]]>". It is trimmed but not
    // decoded, matching BuildXmlPart, which writes CDATA without encoding.
    const std::string text = Line.substr(9);
    const size_t end = text.find("]]>");
    if (end != std::string::npos)
        List.AddNode(xntCData, "")->Value = Trim(text.substr(0, end));
}

void TAXmlParser::AddCommentNode(TAXmlNodeList& List, const std::string& Line)
{
    // The value ends at the last "-->" and is trimmed, which drops the blanks BuildXmlPart puts
    // inside the delimiters; it is decoded because it was encoded when written.
    const std::string text = Line.substr(4);
    const size_t end = text.rfind("-->");
    if (end != std::string::npos)
        List.AddNode(xntComment, "")->Value = DecodeCharEntities(Trim(text.substr(0, end)));
}

void TAXmlParser::SetPrologue(const std::string& Line)
{
    std::string text = Trim(Line.substr(2));
    const int end = UnquotedPos(text, "?>");
    if (end == 0)
        return;
    text = text.substr(0, end - 1);
    const size_t nameEnd = NameEnd(text);
    // Only a declaration named xml (any case) counts; any other name leaves every prologue field
    // as it was.
    if (LowerCase(text.substr(0, nameEnd)) != "xml")
        return;
    attributes_.Clear();
    if (nameEnd == std::string::npos)
        return;
    TStringList pairs;
    SplitAttributes(text.substr(nameEnd + 1), pairs);
    for (int i = 0; i < pairs.Count(); ++i) {
        const std::string name = LowerCase(pairs.Names(i));
        const std::string value = pairs.ValueFromIndex(i);
        if (name == "encoding") {
            // Encoding changes only for a label found in the table after uppercasing; an unknown
            // label leaves it as it was.
            for (int e = 0; e < EncodingCount; ++e)
                if (UpperCase(value) == EncodingTexts[e])
                    Encoding = static_cast<TAEncodingType>(e);
        } else if (name == "version") {
            Version = value;
        } else {
            // Any other pair (standalone, say) is kept as it was read, so BuildXml can write it
            // back.
            attributes_.Add(pairs.Strings(i));
        }
    }
}

// Only stores the document type: the SYSTEM file is never opened and declared entities are
// never expanded.
void TAXmlParser::SetDtd(const std::string& Line)
{
    // substr(9) drops "<!DOCTYPE" and Trim the blank after it. The name then ends at the first "["
    // if there is one, else at a tab, a blank or ">". With "[", a blank before it stays in
    // DtdName, and BuildXml trims it when writing.
    const std::string text = Trim(Line.substr(9));
    size_t nameEnd = text.find('[');
    for (const char delimiter : {'\t', ' ', '>'})
        if (nameEnd == std::string::npos)
            nameEnd = text.find(delimiter);
    if (nameEnd == std::string::npos)
        return;
    DtdName = text.substr(0, nameEnd);
    std::string rest = Trim(text.substr(nameEnd + 1));
    DtdFileName.clear();
    dtdNodes_.Clear();
    // Example: language SYSTEM "x.dtd"> gives DtdName "language", and the file name loses its ">"
    // and its quotes to become x.dtd; no subset is read in this form.
    if (LowerCase(rest.substr(0, 7)) == "system ") {
        std::string file = Trim(rest.substr(7));
        if (!file.empty() && file.back() == '>')
            file.pop_back();
        file = Trim(file);
        if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
            file = file.substr(1, file.size() - 2);
        DtdFileName = file;
        return;
    }
    // The subset runs to "]>", or to the first "]" when there is no "]>".
    size_t cut = rest.find("]>");
    if (cut == std::string::npos)
        cut = rest.find(']');
    rest = rest.substr(0, cut);
    for (;;) {
        rest = Trim(rest);
        int type = -1;
        for (int k = 0; k < 4 && type < 0; ++k)
            if (StartsWithText(rest, 0, DtdKeywords[k]))
                type = k;
        // Anything that does not start with one of the four keywords ends the scan, and so does
        // the text after it.
        if (type < 0)
            return;
        // Cutting one character short of the keyword keeps its trailing blank, which the Trim then
        // removes.
        rest = Trim(rest.substr(std::strlen(DtdKeywords[type]) - 1));
        const size_t close = rest.find('>');
        // A declaration without ">" takes the rest of the subset.
        const std::string declaration = Trim(rest.substr(0, close));
        rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
        // Name is the text before the first blank (or tab) and Value everything after it; a
        // declaration with neither is stored as both.
        size_t split = declaration.find(' ');
        if (split == std::string::npos)
            split = declaration.find('\t');
        if (split == std::string::npos)
            dtdNodes_.AddNode(static_cast<TADtdNodeType>(type), declaration, declaration);
        else
            dtdNodes_.AddNode(static_cast<TADtdNodeType>(type), Trim(declaration.substr(0, split)),
                              Trim(declaration.substr(split + 1)));
    }
}

void TAXmlParser::BuildXml()
{
    // xml_ is rebuilt from scratch. A prologue with version and encoding is always written, even
    // for a document that had none.
    xml_.Clear();
    if (BeforeBuild)
        BeforeBuild(this);
    std::string prologue = "<?xml version=\"" + EncodeValue(Version) + "\" encoding=\"" + GetEncodingText() + "\"";
    for (int i = 0; i < attributes_.Count(); ++i)
        prologue += " " + attributes_.Names(i) + "=\"" + EncodeValue(attributes_.ValueFromIndex(i)) + "\"";
    xml_.Add(prologue + "?>");
    if (!DtdName.empty()) {
        std::string doctype = "<!DOCTYPE " + Trim(DtdName);
        // SYSTEM is written only when there are no declarations; with declarations, an internal
        // subset is written and DtdFileName is left out.
        if (dtdNodes_.Count() == 0) {
            if (!DtdFileName.empty())
                doctype += " SYSTEM \"" + Trim(DtdFileName) + "\"";
            xml_.Add(doctype + ">");
        } else {
            xml_.Add(doctype + " [");
            for (int i = 0; i < dtdNodes_.Count(); ++i) {
                const TADtdNode* node = dtdNodes_.GetNode(i);
                // A type past dntAttList is written with the first keyword.
                const char* keyword = node->Type <= dntAttList ? DtdKeywords[node->Type] : DtdKeywords[0];
                xml_.Add(std::string(Indent, ' ') + keyword + node->Name + " " + node->Value + ">");
            }
            xml_.Add("]>");
        }
    }
    // BuildXmlPart then reports by root nodes done, from its first root onwards, so the reported
    // value can fall back below 10.
    Progress(10);
    BuildXmlPart();
    Progress(100);
    if (AfterBuild)
        AfterBuild(this);
}

// Writes XmlNodes depth-first with an explicit stack of the lists being written.
void TAXmlParser::BuildXmlPart()
{
    struct Level {
        const TAXmlNode* owner; // written before its children; its end line follows them
        const TAXmlNodeList* list;
        int next;
    };
    // Indentation is Indent spaces per level, with a negative Indent treated as 0 and the depth
    // capped at DeepestIndent.
    auto indent = [this](size_t level) {
        return std::string(static_cast<size_t>(std::max(Indent, 0)) * std::min(level, DeepestIndent), ' ');
    };
    auto attributeText = [](const TAXmlNode* node) {
        std::string s;
        for (int i = 0; i < node->Attributes.Count(); ++i)
            s += " " + node->Attributes.Names(i) + "=\"" + EncodeValue(node->Attributes.ValueFromIndex(i)) + "\"";
        return s;
    };
    const int rootCount = xmlNodes_.Count();
    int rootsDone = 0;
    // The root level has no owner, so finishing it writes no end line; with no roots it pops at
    // once, and the progress division is never reached.
    std::vector<Level> stack{{nullptr, &xmlNodes_, 0}};
    while (!stack.empty()) {
        Level& top = stack.back();
        const size_t level = stack.size() - 1;
        // A list that is done closes its owner at the owner's indentation, one level up.
        // Non-element owners get no end line even when they have children.
        if (top.next >= top.list->Count()) {
            if (top.owner != nullptr && top.owner->Type == xntElement)
                xml_.Add(indent(level - 1) + "</" + top.owner->Name + ">");
            stack.pop_back();
            // Coming back to the root level means a whole root node has been written.
            if (stack.size() == 1)
                Progress(++rootsDone * 100 / rootCount);
            continue;
        }
        // top refers into stack and is not used after the push_back below, which may reallocate
        // the vector.
        const TAXmlNode* node = top.list->GetNode(top.next++);
        const std::string pad = indent(level);
        // A single childless text or CDATA child is written on the element's own line, as in
        // <a>text</a>, and is not visited as a child.
        const TAXmlNode* only = node->Children.Count() == 1 ? node->Children.GetNode(0) : nullptr;
        bool descend = node->Children.Count() > 0;
        switch (node->Type) {
        case xntPI:
            xml_.Add(pad + "<?" + node->Name + attributeText(node) + "?>");
            break;
        case xntElement: {
            const std::string start = pad + "<" + node->Name + attributeText(node);
            // An element without children is written self-closing.
            if (!descend) {
                xml_.Add(start + "/>");
            } else if (only != nullptr && only->Children.Count() == 0 && only->Type == xntText) {
                xml_.Add(start + ">" + EncodeValue(only->Value) + "</" + node->Name + ">");
                descend = false;
            } else if (only != nullptr && only->Children.Count() == 0 && only->Type == xntCData) {
                xml_.Add(start + "><![CDATA[" + only->Value + "]]></" + node->Name + ">");
                descend = false;
            } else {
                xml_.Add(start + ">");
            }
            break;
        }
        case xntText:
            xml_.Add(pad + EncodeValue(node->Value));
            break;
        case xntCData:
            xml_.Add(pad + "<![CDATA[" + node->Value + "]]>");
            break;
        case xntComment:
            // Blanks are added inside the delimiters; AddCommentNode trims them again on reading.
            xml_.Add(pad + "<!-- " + EncodeValue(node->Value) + " -->");
            break;
        }
        // A root node that is not descended into is finished at once.
        if (descend)
            stack.push_back({node, &node->Children, 0});
        else if (level == 0)
            Progress(++rootsDone * 100 / rootCount);
    }
}

TAXmlNode* TAXmlParser::FindNodeByPath(const std::string& Path, TAXmlNodeList* List)
{
    if (List == nullptr)
        List = &xmlNodes_;
    // Leading slashes and backslashes are skipped. A segment ends at the first "/", or at the
    // first "\" when there is no "/". Example: "language/app" looks for "app" under the first node
    // named "language" that has one.
    const size_t start = Path.find_first_not_of("/\\");
    const std::string path = start == std::string::npos ? std::string() : Path.substr(start);
    size_t split = path.find('/');
    if (split == std::string::npos)
        split = path.find('\\');
    const std::string segment = path.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : path.substr(split + 1);
    for (int i = 0; i < List->Count(); ++i) {
        TAXmlNode* node = List->GetNode(i);
        // Names match case-insensitively, and every same-named node at a level is tried, so a
        // later sibling can supply the hit. An empty path matches the first node with an empty
        // name, such as a text node.
        if (!SameText(node->Name, segment))
            continue;
        if (split == std::string::npos)
            return node;
        if (TAXmlNode* hit = FindNodeByPath(rest, &node->Children))
            return hit;
    }
    return nullptr;
}

int TAXmlParser::UnquotedPos(const std::string& Text, const std::string& Sub)
{
    // Returns the 1-based position of the first case-insensitive match outside double quotes, or 0
    // for none or an empty Sub. Quote characters are never part of a match. Example: in a=">"> the
    // quoted ">" is skipped, and the result is 6.
    if (Sub.empty())
        return 0;
    bool quoted = false;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && Text.size() - i >= Sub.size() &&
            std::equal(Sub.begin(), Sub.end(), Text.begin() + static_cast<std::ptrdiff_t>(i),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return static_cast<int>(i) + 1;
    }
    return 0;
}
