// Loading and saving a message file.

#include "mail/Message.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/Clock.h"
#include "os/WholeFile.h"
#include "mail/Arfc822converter.h"
#include "mail/MessageText.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "rtl/Timer.h"

namespace {

constexpr size_t ProgressStep = 4095;
constexpr int MaxDepth = 32;

bool IsMultipart(const std::string& Type)
{
    return SameText(Trim(Type).substr(0, 10), "multipart/");
}

// The line at Position (without its CR LF or LF); Position moves past its end.
std::string NextLine(const std::string& Text, size_t& Position)
{
    const size_t end = Text.find('\n', Position);
    std::string line = Text.substr(Position, end == std::string::npos ? std::string::npos : end - Position);
    Position = end == std::string::npos ? Text.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Where the data before a boundary line ends: the line break before the boundary belongs to it.
size_t DataEnd(const std::string& Text, size_t LineStart)
{
    if (LineStart >= 2 && Text.compare(LineStart - 2, 2, "\r\n") == 0)
        return LineStart - 2;
    if (LineStart >= 1 && Text[LineStart - 1] == '\n')
        return LineStart - 1;
    return LineStart;
}

std::string FieldValueAfterColon(const std::string& Field)
{
    const size_t start = Field.find_first_not_of(" \t", Field.find(':') + 1);
    return start == std::string::npos ? "" : Field.substr(start);
}

// A field value on one line: the line ends of its folds go, the white space after them stays.
std::string Unfolded(const std::string& Value)
{
    return RemoveChars(Value, "\r\n");
}

// Fields whose parameters are decoded where they are read (a file name), never as a whole.
bool IsStructureField(const std::string& Name)
{
    return SameText(Name, "Content-Type") || SameText(Name, "Content-Disposition");
}

// The names a MIME part's transfer encoding gives uuencoded data.
bool IsUuencoding(const std::string& Encoding)
{
    return Encoding == "x-uuencode" || Encoding == "uuencode" || Encoding == "x-uue" || Encoding == "uue";
}

std::string Hex(uint32_t Value)
{
    return IntToHex(Value, 1);
}

} // namespace

struct TARfc822Message::Scan {
    const std::string& text;
    size_t nextProgress = ProgressStep;
};

TARfc822Message::TARfc822Message(TComponent* Owner) : TComponent(Owner), timer_(new TTimer(this))
{
    timer_->SetEnabled(false);
    timer_->SetInterval(100);
    timer_->OnTimer = [this](TObject* Sender) { OnTimer(Sender); };
}

TARfc822Message::~TARfc822Message() = default;

void TARfc822Message::Init()
{
    Date.SetDateTime(Now());
    TARfc822Address& from = Originator.Address();
    from.SetAlias("");
    from.SetDomain("");
    from.SetComment("");
    from.SetFullName("");
    Recipients.Clear();
    RouteList.Clear();
    BodyStructure.Clear();
    header_.Clear();
    rawValues_.clear();
    Body.Clear();
    HtmlBody.Clear();
    EnvelopeTo.Clear();
    MimeVersion = "1.0";
    Subject.clear();
    MessageId.clear();
    EnvelopeFrom.clear();
    BodyPartIndex = HtmlPartIndex = -1;
}

bool TARfc822Message::Load(const std::string& FileName)
{
    if (loading_ && !AsyncLoad)
        return false;
    fileName_ = FileName;
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName, fmOpenRead);
    } catch (const EStreamError&) {
        return false;
    }
    if (AsyncLoad) {
        Cancel();
        pending_ = std::move(file);
        pendingName_ = FileName;
        timer_->SetEnabled(true);
        return true;
    }
    // A load asked for now supersedes one still waiting for the timer, as a later waiting one does.
    pending_.reset();
    timer_->SetEnabled(false);
    LoadRfc822File(*file);
    const bool cancelled = cancelRequested_;
    cancelRequested_ = false;
    if (!cancelled && OnFileLoaded)
        OnFileLoaded(this);
    return true;
}

void TARfc822Message::OnTimer(TObject*)
{
    timer_->SetEnabled(false);
    if (!pending_)
        return;
    // Taken out first, so that a Load from OnProgress waits for its own turn instead of being closed.
    const std::unique_ptr<TFileStream> file = std::move(pending_);
    fileName_ = pendingName_;
    LoadRfc822File(*file);
    const bool cancelled = cancelRequested_;
    cancelRequested_ = false;
    if (!cancelled && OnFileLoaded)
        OnFileLoaded(this);
}

void TARfc822Message::Cancel()
{
    if (loading_)
        cancelRequested_ = true;
}

void TARfc822Message::Progress(Scan& State, size_t Position)
{
    if (Position < State.nextProgress || size_ <= 0)
        return;
    State.nextProgress = Position + ProgressStep;
    if (OnProgress)
        OnProgress(this, static_cast<int>(static_cast<int64_t>(Position) * 100 / size_));
}

TARfc822Part* TARfc822Message::AddPart(int Id, int ParentId, TARfc822PartType Type)
{
    TARfc822Part* part = BodyStructure.Add();
    part->Id = Id;
    part->ParentId = ParentId;
    part->Type = Type;
    part->SourceFileName = fileName_;
    part->Size = 0; // found empty until its data is found
    return part;
}

bool TARfc822Message::LoadRfc822File(TStream& Stream)
{
    if (loading_)
        return false; // called from an event of the running load, whose parts it would free
    // The waiting file is the one the parts are found in, whatever the file name was set to since.
    TStream& source = pending_ ? *pending_ : Stream;
    if (pending_)
        fileName_ = pendingName_;
    loading_ = true;
    cancelRequested_ = false;
    std::string text;
    source.Seek(0, soBeginning);
    char buffer[ProgressStep];
    for (int64_t n; (n = source.Read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    size_ = static_cast<int64_t>(text.size());
    Init();
    if (OnProgress)
        OnProgress(this, 0);
    Scan state{text};

    // The header ends at the first empty line, whether the line ends are CR LF or LF alone.
    size_t end = text.size(), bodyStart = text.size();
    bool hasBody = false;
    for (size_t at = 0; at < text.size() && !hasBody;) {
        const size_t lineStart = at;
        if (NextLine(text, at).empty()) {
            end = lineStart;
            bodyStart = at;
            hasBody = true;
        }
    }
    const std::string head = text.substr(0, end);
    std::vector<std::string> fields;
    for (size_t at = 0; at < head.size();) {
        const std::string line = NextLine(head, at);
        if (!fields.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            fields.back() += "\r\n" + line;
        else
            fields.push_back(line);
    }
    // Addresses are split before their names are decoded, so that a decoded comma in a name
    // separates nothing.
    std::map<std::string, std::string> raw; // the first value of each name (lower case)
    for (const std::string& field : fields) {
        const size_t colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = field.substr(0, colon);
        std::string value = FieldValueAfterColon(field);
        // Tabs read as blanks, except in the values whose parameters are read (a tab in a quoted
        // file name is one of its characters).
        if (!IsStructureField(name))
            std::replace(value.begin(), value.end(), '\t', ' ');
        value = Trim(value);
        const std::string line = name + ": " + (IsStructureField(name) ? value : TARfc822Converter::ConvertCharSet(value));
        header_.Add(line);
        rawValues_.emplace(line, value);
        raw.emplace(LowerCase(name), value);
        if (SameText(name, "X-Envelope-To"))
            ExtractMailAddresses(value, EnvelopeTo);
    }
    Progress(state, bodyStart);

    Date.SetRfc822Date(header_.GetValueByName("Date"));
    Originator.Address().SetFullAddress(raw["from"]);
    Subject = Unfolded(header_.GetValueByName("Subject"));
    MessageId = Unfolded(header_.GetValueByName("Message-Id"));
    MimeVersion = Unfolded(header_.GetValueByName("Mime-Version"));
    EnvelopeFrom = Unfolded(header_.GetValueByName("X-Envelope-From"));
    std::string type = header_.GetValueByName("Content-Type");
    if (type.empty())
        type = "text/plain; charset=us-ascii";
    std::string encoding = header_.GetValueByName("Content-Transfer-Encoding");
    if (encoding.empty())
        encoding = "7bit";

    if (hasBody && IsMultipart(type)) {
        TARfc822Part* top = AddPart(1, 0, ptMime);
        top->Content.SetContent(type);
        top->Content.SetEncoding(encoding);
        top->StartPos = static_cast<int64_t>(bodyStart);
        const std::string boundary = top->Content.GetAttribute("boundary");
        size_t position = bodyStart;
        if (!boundary.empty())
            FindParts(state, position, boundary, 1, 1);
        top->Size = size_ - top->StartPos;
    } else if (hasBody) {
        ScanPlainBody(state, bodyStart, type, encoding, header_.GetValueByName("Content-Disposition"));
    }

    if (!cancelRequested_ && BodyStructure.Count() > 0) {
        BodyPartIndex = HtmlPartIndex = -1;
        for (int i = 0; i < BodyStructure.Count(); ++i) {
            TARfc822Part& part = *BodyStructure.Items(i);
            const std::string partType = Trim(part.Content.Type().substr(0, part.Content.Type().find(';')));
            if (BodyPartIndex < 0 && SameText(partType, "text/plain")) {
                BodyPartIndex = i;
                Body.SetText(DecodedBody(part));
            } else if (HtmlPartIndex < 0 && SameText(partType, "text/html")) {
                HtmlPartIndex = i;
                HtmlBody.SetText(DecodedBody(part));
            }
        }
    }
    Recipients.AddAddresses(raw["to"], atTo);
    Recipients.AddAddresses(raw["cc"], atCc);
    Recipients.AddAddresses(raw["bcc"], atBcc);
    int received = 0;
    for (int i = 0; i < header_.Count(); ++i) {
        if (LowerCase(header_.GetFieldName(i)) != "received")
            continue;
        TARfc822Route* route = RouteList.Add();
        route->SetRoute(header_.GetValue(i));
        route->Index = received++;
    }
    if (cancelRequested_) {
        Init();
    } else if (OnProgress) {
        OnProgress(this, 100);
    }
    loading_ = false;
    return true;
}

std::string TARfc822Message::DecodedBody(const TARfc822Part& Part)
{
    TMemoryStream bytes;
    TARfc822Part copy; // a read position of its own
    copy.Assign(Part);
    if (copy.Size <= 0)
        return "";
    copy.Export(bytes, rdtNone);
    return std::string(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size()));
}

int TARfc822Message::FindParts(Scan& State, size_t& Position, const std::string& Boundary, int ParentId, int Depth)
{
    const std::string& text = State.text;
    const std::string delimiter = "--" + Boundary;
    enum { Preamble, PartHeader, PartBody, Done } stage = Preamble;
    int count = 0;
    TARfc822Part* part = nullptr;
    while (stage != Done && Position < text.size() && !cancelRequested_) {
        const size_t lineStart = Position;
        std::string line = NextLine(text, Position);
        while (stage == PartHeader && Position < text.size() && (text[Position] == ' ' || text[Position] == '\t'))
            line += NextLine(text, Position);
        Progress(State, Position);
        const std::string bare = TrimRight(line);
        if (stage == Preamble) {
            if (bare == delimiter) {
                part = AddPart(ParentId + ++count, ParentId, ptMime);
                stage = PartHeader;
            }
        } else if (stage == PartHeader) {
            if (line.empty()) {
                part->FileName = SafeFileName(part->Content.GetFileName());
                if (IsUuencoding(part->Content.Encoding()))
                    part->Type = ptUuCode;
                const std::string boundary = part->Content.GetAttribute("boundary");
                if (IsMultipart(part->Content.Type()) && !boundary.empty() && Depth < MaxDepth) {
                    Position = lineStart;
                    count += FindParts(State, Position, boundary, part->Id, Depth + 1);
                }
                stage = PartBody;
            } else if (line.find(':') != std::string::npos) {
                const std::string name = LowerCase(line.substr(0, line.find(':')));
                const std::string value = Trim(FieldValueAfterColon(line));
                if (name == "content-type")
                    part->Content.SetContent(value);
                else if (name == "content-transfer-encoding")
                    part->Content.SetEncoding(value);
                else if (name == "content-disposition")
                    part->Content.SetDisposition(value);
            }
        } else {
            if (part->StartPos <= 0)
                part->StartPos = static_cast<int64_t>(lineStart);
            if (bare == delimiter || bare == delimiter + "--") {
                part->Size = std::max<int64_t>(static_cast<int64_t>(DataEnd(text, lineStart)) - part->StartPos, 0);
                if (bare == delimiter) {
                    part = AddPart(ParentId + ++count, ParentId, ptMime);
                    stage = PartHeader;
                } else {
                    part->FileName = SafeFileName(part->Content.GetFileName());
                    stage = Done;
                }
            } else {
                ++part->Lines;
            }
        }
    }
    // A part the file ends in (no closing boundary) keeps the data up to the end, less the
    // file's last line break, as if the boundary followed.
    if (stage == PartBody && part != nullptr && part->StartPos > 0)
        part->Size = std::max<int64_t>(static_cast<int64_t>(DataEnd(text, text.size())) - part->StartPos, 0);
    return count;
}

bool TARfc822Message::FindUUCodePart(Scan& State, size_t& Position, int Id, int ParentId,
                                     const std::function<void()>& BeforeAdd)
{
    const std::string& text = State.text;
    size_t at = Position;
    size_t blockStart = at;
    std::string name;
    int lines = 0;
    while (at < text.size() && !cancelRequested_) {
        const size_t lineStart = at;
        const std::string line = NextLine(text, at);
        if (name.empty()) {
            blockStart = lineStart;
            if (line.empty())
                continue;
            if (LowerCase(line.substr(0, 6)) != "begin ")
                return false;
            const std::string rest = Trim(line.substr(6));
            const size_t blank = rest.find(' ');
            if (StrToIntDef(rest.substr(0, blank), 0) <= 0 || blank == std::string::npos || Trim(rest.substr(blank + 1)).empty())
                return false;
            name = Trim(rest.substr(blank + 1));
        } else if (SameText(Trim(line), "end")) {
            BeforeAdd();
            TARfc822Part* part = AddPart(Id, ParentId, ptUuCode);
            part->FileName = SafeFileName(name);
            // The block is a file, not the text of the body: it never becomes Body, and a save
            // that gives the message parts of its own marks it as what it is.
            part->Content.SetContent("application/octet-stream");
            part->Content.AttributeList.Add(ParameterItem("name", part->FileName));
            part->Content.UpdateContent(false);
            part->Content.SetEncoding("x-uuencode");
            part->StartPos = static_cast<int64_t>(blockStart);
            part->Size = static_cast<int64_t>(at - blockStart);
            part->Lines = lines;
            Position = at;
            return true;
        } else {
            ++lines;
        }
    }
    return false;
}

void TARfc822Message::ScanPlainBody(Scan& State, size_t Position, const std::string& Type, const std::string& Encoding,
                                    const std::string& Disposition)
{
    const std::string& text = State.text;
    int number = 1;
    size_t segmentStart = Position;
    int lineCount = 0, textLines = 0;
    auto addText = [&](int Id, size_t End) {
        TARfc822Part* part = AddPart(Id, 0, ptMime);
        part->Content.SetContent(Type);
        part->Content.SetEncoding(Encoding);
        part->Content.SetDisposition(Disposition);
        part->FileName = SafeFileName(part->Content.GetFileName());
        part->StartPos = static_cast<int64_t>(segmentStart);
        part->Size = static_cast<int64_t>(End - segmentStart);
        part->Lines = lineCount;
    };
    while (Position < text.size() && !cancelRequested_) {
        const size_t lineStart = Position;
        if (LowerCase(text.substr(Position, 6)) == "begin ") {
            // The text before a block stands before it in the list, with the number before its.
            const bool withText = textLines > 0;
            const int blockId = withText ? number + 1 : number;
            size_t after = Position;
            if (FindUUCodePart(State, after, blockId, 0, [&] {
                    if (withText)
                        addText(number, lineStart);
                })) {
                number = blockId + 1;
                Position = segmentStart = after;
                lineCount = textLines = 0;
                continue;
            }
        }
        const bool empty = text.compare(Position, 2, "\r\n") == 0 || text.compare(Position, 1, "\n") == 0;
        ++lineCount;
        textLines += empty ? 0 : 1;
        NextLine(text, Position);
        Progress(State, Position);
    }
    // A body of empty lines only (or of nothing) is still the message's body.
    if (textLines > 0 || BodyStructure.Count() == 0)
        addText(number, Position);
}

std::string TARfc822Message::NewBoundary(int ParentNumber) const
{
    int year, month, day, hour, minute, second, millisecond;
    const TDateTime now = Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, millisecond);
    const uint32_t dosDate = static_cast<uint32_t>(std::max(year - 1980, 0)) << 25 | static_cast<uint32_t>(month) << 21 |
                             static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
                             static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
    return "NextPart_" + std::to_string(ParentNumber) + "_" + Hex(dosDate) + "_" + Hex(GetTickCount());
}

bool TARfc822Message::Save(const std::string& FileName)
{
    TMemoryStream data;
    try {
        if (!Save(data))
            return false;
    } catch (const EStreamError&) {
        return false;
    }
    if (!WriteWholeFile(FileName, std::string(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size()))))
        return false;
    fileName_ = FileName;
    return true;
}

bool TARfc822Message::Save(TStream& Stream)
{
    UpdateBodyPart();
    UpdateHeader();
    if (BodyStructure.Count() < 2)
        return SaveRfc822Header(Stream) && SaveRfc822Parts(Stream, 0, "");
    TARfc822Part& first = *BodyStructure.Items(0);
    std::string boundary = first.Content.GetAttribute("Boundary");
    if (boundary.empty()) {
        boundary = NewBoundary(0);
        first.Content.SetAttribute("Boundary", boundary);
    }
    // A message whose parts have no container (a plain body with uuencoded blocks) gets one; a
    // container of another kind than mixed or alternative (related, digest, ...) keeps its kind.
    const bool container = IsMultipart(first.Content.Type());
    const std::string kind = LowerCase(Trim(first.Content.Type()));
    if (container && kind != "multipart/mixed" && kind != "multipart/alternative")
        header_.SetValueByName("Content-Type", first.Content.Content());
    else if (LowerCase(header_.GetValueByName("Content-Type")).find("/alternative") != std::string::npos)
        header_.SetValueByName("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
    else
        header_.SetValueByName("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
    header_.DeleteFieldValues("Content-Transfer-Encoding");
    UpdateHeader();
    return SaveRfc822Header(Stream) && SaveRfc822Parts(Stream, container ? first.Id : 0, boundary);
}

bool TARfc822Message::SaveRfc822Header(TStream& Stream)
{
    std::string text;
    for (int i = 0; i < header_.Count(); ++i) {
        const std::string name = header_.GetFieldName(i);
        const auto loaded = rawValues_.find(header_.Strings(i));
        const std::string value = loaded != rawValues_.end() ? loaded->second : header_.GetValue(i);
        if (name.empty() || value.empty())
            continue;
        text += name + ": ";
        // Segments of at most MaxLineLength, broken at a blank; every line after the first is
        // indented like the value. The segments are taken by position, never by copying the rest
        // of the value, so that a long value is written in time that grows with its length.
        const std::string indent(name.size() + 2, ' ');
        auto isBreak = [&](size_t k) { return value[k - 1] == ' ' || value[k - 1] == '\t' || value[k - 1] == '\r'; };
        const char* const blanks = " \t\r\n";
        const size_t trimmedEnd = value.find_last_not_of(blanks) + 1;
        size_t at = 0, end = value.size();
        size_t lineEnd = value.find('\n');
        for (bool first = true; at < end; first = false) {
            if (lineEnd != std::string::npos && lineEnd < at)
                lineEnd = value.find('\n', at);
            const bool hasLineEnd = lineEnd != std::string::npos && lineEnd < end;
            const size_t e = !hasLineEnd ? end : (lineEnd > at && value[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd);
            size_t next;
            if (MaxLineLength >= 1 && at + static_cast<size_t>(MaxLineLength) < e) {
                size_t k = at + static_cast<size_t>(MaxLineLength);
                while (k > at + 10 && !isBreak(k))
                    --k;
                // A word longer than the line (an encoded word, a Message-Id) is never cut: the
                // line runs on to the next blank.
                if (!isBreak(k))
                    for (k = at + static_cast<size_t>(MaxLineLength) + 1; k < e && !isBreak(k); ++k) {
                    }
                next = k;
            } else {
                next = hasLineEnd ? lineEnd + 1 : end;
            }
            const size_t segmentEnd = next > e ? e : next;
            text += (first ? "" : indent) + RemoveChars(value.substr(at, segmentEnd - at), "\r\n") + "\r\n";
            // The rest, without the blanks and line ends around it.
            end = std::min(end, trimmedEnd);
            at = next;
            while (at < end && std::strchr(blanks, value[at]) != nullptr)
                ++at;
        }
    }
    text += "\r\n";
    Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return true;
}

namespace {

// A part's data in its transfer encoding; nothing for an encoding the writer does not know.
bool WritePartData(TARfc822Part& Part, TStream& Stream)
{
    if (Part.Type == ptUuCode)
        return Part.Export(Stream, rdtUuCode);
    const std::string& encoding = Part.Content.Encoding();
    if (encoding == "7bit" || encoding == "8bit")
        return Part.Export(Stream, rdtPlainText);
    if (encoding == "quoted-printable")
        return Part.Export(Stream, rdtQuotedText);
    if (encoding == "base64")
        return Part.Export(Stream, rdtBase64);
    if (encoding == "binary")
        return Part.Export(Stream, rdtBinary);
    return true;
}

void WriteText(TStream& Stream, const std::string& Text)
{
    Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

} // namespace

bool TARfc822Message::SaveRfc822Parts(TStream& Stream, int ParentNumber, const std::string& Boundary)
{
    if (BodyStructure.Count() == 0)
        return true;
    if (Boundary.empty())
        return BodyStructure.Count() == 1 && WritePartData(*BodyStructure.Items(0), Stream);
    // The levels being written, so that a part tree of any shape (even a cycle of ids) ends.
    struct Level {
        int parent;
        std::string boundary;
        int next;
    };
    std::vector<Level> levels{{ParentNumber, Boundary, 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        TARfc822Part* part = nullptr;
        while (level.next < BodyStructure.Count() && part == nullptr) {
            TARfc822Part* candidate = BodyStructure.Items(level.next++);
            if (candidate->ParentId == level.parent)
                part = candidate;
        }
        if (part == nullptr) {
            WriteText(Stream, "--" + level.boundary + "--\r\n");
            levels.pop_back();
            if (!levels.empty())
                WriteText(Stream, "\r\n");
            continue;
        }
        const bool multipart = IsMultipart(part->Content.Type()) && levels.size() < MaxDepth;
        if (multipart && part->Content.GetAttribute("Boundary").empty())
            part->Content.SetAttribute("Boundary", NewBoundary(level.parent));
        WriteText(Stream, "--" + level.boundary + "\r\n" + BuildContentHeader(part->Content, MaxLineLength));
        if (multipart) {
            levels.push_back({part->Id, part->Content.GetAttribute("Boundary"), 0});
        } else {
            if (!WritePartData(*part, Stream))
                return false;
            // The line break before the next boundary belongs to the boundary.
            WriteText(Stream, "\r\n");
        }
    }
    return true;
}

std::string TARfc822Message::FindFieldValue(const std::string& Name, bool SearchBody)
{
    std::string name = Trim(Name);
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    if (name.empty())
        return "";
    std::string value = header_.GetValueByName(name);
    for (int i = 0; value.empty() && SearchBody && i < Body.Count(); ++i) {
        const std::string line = Body.Strings(i);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && SameText(line.substr(0, colon), name))
            value = Trim(line.substr(colon + 1));
    }
    return value;
}
