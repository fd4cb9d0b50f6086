/*
 * Reads, copies and exports the bytes of one message part, and makes names from messages fit to be
 * file names. Export takes the part's bytes from the first of three places it finds: the span from
 * StartPos of SourceFileName, the block filled by SetData(TStream&), or the Data lines. ReadBlock
 * and ReadLine share readPosition_, so each call continues where the last one of either stopped,
 * and Assign and ResetPosition start over. Export picks the converter's input and output types
 * from Type and the transfer encoding, and passes the bytes through the converter when the two
 * differ.
 */
#include "mail/MessagePart.h"

#include <algorithm>
#include <memory>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace {

// A line longer than this comes from ReadLine in pieces.
constexpr int64_t Chunk = 4095;
// The longest name a file system takes, in bytes, and the longest extension a shortened name keeps.
constexpr size_t MaxNameBytes = 255;
constexpr size_t MaxKeptExtension = 16;

// Null instead of an exception, which callers turn into 0, an empty line or false.
std::unique_ptr<TFileStream> OpenSource(const std::string& FileName)
{
    try {
        return std::make_unique<TFileStream>(FileName, fmOpenRead);
    } catch (const EStreamError&) {
        return nullptr;
    }
}

void WriteText(TStream& Target, const std::string& Text)
{
    Target.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// The name cut to MaxNameBytes between two UTF-8 characters, its extension kept when it is short.
std::string Shortened(const std::string& Name)
{
    if (Name.size() <= MaxNameBytes)
        return Name;
    const size_t dot = Name.rfind('.');
    const std::string extension = dot != std::string::npos && Name.size() - dot <= MaxKeptExtension ? Name.substr(dot) : "";
    size_t keep = MaxNameBytes - extension.size();
    // Steps back over UTF-8 continuation bytes. Example: a 300-byte name ending in ".pdf" keeps
    // 251 bytes; when byte 251 continues a character, 250 are kept, 254 bytes in all. A last dot
    // more than 16 bytes from the end keeps no extension.
    while (keep > 0 && (static_cast<unsigned char>(Name[keep]) & 0xC0) == 0x80)
        --keep;
    return Name.substr(0, keep) + extension;
}

} // namespace

std::string SafeFileName(const std::string& Name)
{
    // Only what follows the last "/" or "\" is kept, so "a/../b.txt" gives "b.txt".
    std::string name = Name.substr(Name.find_last_of("/\\") == std::string::npos ? 0 : Name.find_last_of("/\\") + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127 || c == ':')
            c = '_';
    name = Trim(name);
    if (name.empty() || name == "." || name == "..")
        return name.empty() ? "" : "_" + name;
    // Devices are matched on the stem before the first ".", without case: "con.txt" becomes
    // "_con.txt", while "COM10" passes.
    const std::string stem = UpperCase(name.substr(0, name.find('.')));
    static const char* devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    bool device = std::any_of(std::begin(devices), std::end(devices), [&](const char* d) { return stem == d; });
    device = device || (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                        stem[3] >= '1' && stem[3] <= '9');
    // Shortening comes last, so an added "_" counts toward the 255 bytes.
    return Shortened(device ? "_" + name : name);
}

TARfc822Part::TARfc822Part(TComponent*) {}

void TARfc822Part::Assign(const TARfc822Part& Source)
{
    FileName = Source.FileName;
    SourceFileName = Source.SourceFileName;
    Data.Assign(Source.Data);
    Content.Assign(Source.Content);
    StartPos = Source.StartPos;
    Size = Source.Size;
    Lines = Source.Lines;
    Id = Source.Id;
    ParentId = Source.ParentId;
    Type = Source.Type;
    block_ = Source.block_;
    hasBlock_ = Source.hasBlock_;
    readPosition_ = 0;
}

void TARfc822Part::SetData(TStream& Stream)
{
    block_.clear();
    Stream.Seek(0, soBeginning); // all of it, wherever it was left
    char buffer[Chunk];
    // When there is no source file, this block is exported in place of the Data lines.
    for (int64_t n; (n = Stream.Read(buffer, sizeof buffer)) > 0;)
        block_.append(buffer, static_cast<size_t>(n));
    hasBlock_ = true;
}

int TARfc822Part::ReadBlock(TStream& Source, void* Buffer, int Count)
{
    if (readPosition_ <= 0)
        readPosition_ = StartPos;
    // Example: StartPos 100, Size 50, position 130, Count 40: at most 20 bytes are read, the
    // position becomes 150, and later calls give 0.
    const int64_t remaining = StartPos + Size - readPosition_;
    if (remaining <= 0 || Count <= 0 || Source.Seek(readPosition_, soBeginning) < 0)
        return 0;
    const int64_t n = Source.Read(Buffer, std::min<int64_t>(Count, remaining));
    readPosition_ += std::max<int64_t>(n, 0);
    return static_cast<int>(std::max<int64_t>(n, 0));
}

int TARfc822Part::ReadBlock(void* Buffer, int Count)
{
    // The file is reopened on each call; readPosition_ keeps successive calls continuing.
    const auto source = OpenSource(SourceFileName);
    return source ? ReadBlock(*source, Buffer, Count) : 0;
}

std::string TARfc822Part::ReadLine(TStream& Source)
{
    if (readPosition_ <= 0)
        readPosition_ = StartPos;
    const int64_t remaining = StartPos + Size - readPosition_;
    if (remaining <= 0 || Source.Seek(readPosition_, soBeginning) < 0)
        return "";
    std::string chunk(static_cast<size_t>(std::min(Chunk, remaining)), '\0');
    chunk.resize(static_cast<size_t>(std::max<int64_t>(Source.Read(chunk.data(), static_cast<int64_t>(chunk.size())), 0)));
    const bool quoted = Content.Encoding() == "quoted-printable";
    // The line ends at an LF; in quoted-printable one after "=" (and a CR) is a soft break.
    size_t end = chunk.find('\n');
    // Example: in "ab=\r\ncd\r\nx" the LF after "=\r" is passed over, so the line is "ab=\r\ncd"
    // once its CR goes, before decoding.
    while (quoted && end != std::string::npos &&
           ((end >= 1 && chunk[end - 1] == '=') || (end >= 2 && chunk[end - 1] == '\r' && chunk[end - 2] == '=')))
        end = chunk.find('\n', end + 1);
    std::string line = chunk.substr(0, end);
    readPosition_ += static_cast<int64_t>(end == std::string::npos ? chunk.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return quoted ? TARfc822Converter::DecodeQuotedPrintable(line) : line;
}

std::string TARfc822Part::ReadLine()
{
    const auto source = OpenSource(SourceFileName);
    return source ? ReadLine(*source) : "";
}

bool TARfc822Part::Export(const std::string& FileName, TARfc822DataType DataType)
{
    try {
        TFileStream target(FileName, fmCreate);
        return Export(target, DataType);
    } catch (const EStreamError&) {
        return false;
    }
}

bool TARfc822Part::Export(TStream& Target, TARfc822DataType DataType)
{
    std::unique_ptr<TFileStream> source;
    if (!SourceFileName.empty() && !(source = OpenSource(SourceFileName)))
        return false;
    // Example: a base64 part of Type ptMime goes from rdtBase64 to rdtBinary; one of Type ptBinary
    // counts as binary already, so nothing is converted.
    TARfc822DataType input = rdtPlainText, output = rdtPlainText;
    if (Type == ptUuCode) {
        input = rdtUuCode, output = rdtBinary;
    } else if (Content.Encoding() == "quoted-printable") {
        input = rdtQuotedText;
    } else if (Content.Encoding() == "base64") {
        output = rdtBinary;
        input = Type == ptBinary ? rdtBinary : rdtBase64;
    }
    if (DataType != rdtNone)
        output = DataType;
    // Data lines are never decoded, whatever the encoding says.
    if (!source && !hasBlock_)
        input = rdtPlainText;
    TARfc822Converter converter(nullptr);
    converter.InputType = input;
    converter.OutputType = output;
    const bool convert = input != output;
    if (convert)
        converter.Open();
    auto write = [&](const std::string& bytes) {
        if (!convert)
            return WriteText(Target, bytes);
        converter.Write(bytes);
        WriteText(Target, converter.TakeOutput());
    };
    if (source) {
        // A Size below 0 becomes the file's size for good; the loop also ends when Read gives
        // nothing, which stops it at the file's end.
        if (Size < 0)
            Size = source->Size();
        source->Seek(StartPos, soBeginning);
        std::string chunk(Chunk, '\0');
        for (int64_t at = StartPos; at < StartPos + Size;) {
            const int64_t n = source->Read(chunk.data(), std::min(Chunk, StartPos + Size - at));
            if (n <= 0)
                break;
            write(chunk.substr(0, static_cast<size_t>(n)));
            at += n;
        }
    } else if (hasBlock_) {
        write(block_);
    } else {
        for (int i = 0; i < Data.Count(); ++i)
            write(Data.Strings(i) + "\r\n");
    }
    if (convert) {
        // Close hands over what the converter still holds, which is written last.
        converter.Close();
        WriteText(Target, converter.TakeOutput());
    }
    return true;
}

bool TARfc822Part::Export(TStrings& Lines, TARfc822DataType DataType)
{
    TMemoryStream stream;
    if (!Export(stream, DataType))
        return false;
    Lines.SetText(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
    return true;
}
