/*
 * Reads and writes the binary language profile, moving it between a file and a TABinaryProfile.
 * ReadBinaryProfile walks the file from front to back: the header, then the parameters block whose
 * length the header gives, then 512-byte record heads, each ending in the length of the data that
 * follows. BinaryProfileBytes writes the same layout in the same order. The helpers keep both
 * sides in step: on reading, a text field is cut at its first zero byte and brought to UTF-8; on
 * writing, it is cut below its size and padded with zeros.
 */
#include "xmllang/BinaryProfile.h"

#include <algorithm>

#include "os/Files.h"
#include "rtl/ByteOrder.h"
#include "rtl/Strings.h"
#include "xmllang/TextEncoding.h"

namespace {

int32_t Int32At(const std::string& Bytes, size_t Offset)
{
    // The four bytes are read as a signed value, so a size with the top bit set comes out negative
    // and the reader rejects it.
    return static_cast<int32_t>(static_cast<uint32_t>(FromLittleEndian(std::string_view(Bytes).substr(Offset, 4))));
}

std::string TextAt(const std::string& Bytes, size_t Offset, size_t Size)
{
    const std::string field = Bytes.substr(Offset, Size);
    // When the field has no zero byte, find gives npos and the whole field is kept.
    return Utf8OrLatin1(field.substr(0, field.find('\0')));
}

void AppendField(std::string& Bytes, const std::string& Text, size_t Size)
{
    const std::string field = ProfileField(Text, Size);
    Bytes += field;
    // The padding makes every field exactly Size bytes. ProfileField keeps at most Size - 1 bytes,
    // so each field ends in at least one zero: "ru" with Size 12 becomes 2 text bytes and 10
    // zeros.
    Bytes.append(Size - field.size(), '\0');
}

void AppendInt32(std::string& Bytes, int64_t Value)
{
    Bytes += LittleEndianBytes(static_cast<uint64_t>(Value), 4);
}

} // namespace

std::string ProfileField(const std::string& Text, size_t Size)
{
    // Text after an embedded zero byte is dropped first, since a reader stops at that byte anyway.
    return TruncateUtf8(Text.substr(0, Text.find('\0')), Size - 1);
}

bool ReadBinaryProfile(const std::string& FileName, TABinaryProfile& Profile, std::string& Error)
{
    // Both are cleared first, so no data or message from an earlier call survives any return path.
    Profile = {};
    Error.clear();
    const TReadOnlyFile file(FileName);
    if (!file.IsOpen())
        return false;
    const uint64_t size = static_cast<uint64_t>(file.Size());
    const std::string header = file.ReadAt(0, ProfileHeaderSize);
    if (header.size() < ProfileHeaderSize) {
        Error = "the header is cut short";
        // A file that opens but is malformed returns true; only a failed open returns false.
        return true;
    }
    // The header holds a value at 0, the format at 4, the 12-byte language at 8 and the parameters
    // size at 20; only the language and the size are read.
    Profile.HeaderLanguage = TextAt(header, 8, HeaderLanguageSize);
    const int32_t parametersSize = Int32At(header, 20);
    uint64_t offset = ProfileHeaderSize;
    if (parametersSize < 0) {
        Error = "the parameters size is negative";
        return true;
    }
    const std::string parameters =
        file.ReadAt(offset, static_cast<size_t>(std::min<uint64_t>(parametersSize, size - offset)));
    // This is stored before the length check, so a cut-off parameters block is kept as far as it
    // goes.
    Profile.Parameters = Utf8OrLatin1(parameters);
    if (parameters.size() < static_cast<size_t>(parametersSize)) {
        Error = "the parameters block runs past the end of the file";
        return true;
    }
    offset += static_cast<uint64_t>(parametersSize);
    while (offset < size) {
        const std::string head = file.ReadAt(offset, ProfileRecordHeadSize);
        if (head.size() < ProfileRecordHeadSize) {
            Error = "a record head is cut short at offset " + std::to_string(offset);
            return true;
        }
        // The data size is the last four bytes of the head; the text fields at 0, 50, 100, 150 and
        // 250 fill bytes 0 to 507.
        const int32_t dataSize = Int32At(head, 508);
        offset += ProfileRecordHeadSize;
        // The size is checked against the bytes left after the head before anything is allocated.
        // In the message, offset - 4 is the position of the size field itself.
        if (dataSize < 0 || static_cast<uint64_t>(dataSize) > size - offset) {
            Error = "the data of a record runs past the end of the file at offset " + std::to_string(offset - 4);
            return true;
        }
        TALanguageRecord record;
        record.RecordApplication = TextAt(head, 0, RecordApplicationSize);
        record.RecordForm = TextAt(head, 50, RecordFormSize);
        record.RecordClass = TextAt(head, 100, RecordClassSize);
        record.RecordCaption = TextAt(head, 150, RecordCaptionSize);
        record.RecordHint = TextAt(head, 250, RecordHintSize);
        record.Data = file.ReadAt(offset, static_cast<size_t>(dataSize));
        // A record is added only when it is whole; one that fails is not pushed, and the records
        // before it stay.
        if (record.Data.size() < static_cast<size_t>(dataSize)) {
            Error = "the file shrank while it was read";
            return true;
        }
        // The conversion runs after the length check because it can make the text longer than
        // dataSize.
        record.Data = Utf8OrLatin1(record.Data);
        offset += static_cast<uint64_t>(dataSize);
        Profile.Records.push_back(std::move(record));
    }
    return true;
}

std::string BinaryProfileBytes(const TABinaryProfile& Profile)
{
    std::string bytes;
    // The header written here is zero, format, language and parameters length: 4 + 4 + 12 + 4 = 24
    // bytes.
    AppendInt32(bytes, 0);
    AppendInt32(bytes, ProfileHeaderFormat);
    AppendField(bytes, Profile.HeaderLanguage, HeaderLanguageSize);
    AppendInt32(bytes, static_cast<int64_t>(Profile.Parameters.size()));
    // The parameters are written unchanged, not cut like the text fields.
    bytes += Profile.Parameters;
    for (const TALanguageRecord& record : Profile.Records) {
        AppendField(bytes, record.RecordApplication, RecordApplicationSize);
        AppendField(bytes, record.RecordForm, RecordFormSize);
        AppendField(bytes, record.RecordClass, RecordClassSize);
        AppendField(bytes, record.RecordCaption, RecordCaptionSize);
        AppendField(bytes, record.RecordHint, RecordHintSize);
        // The five fields take 508 bytes and this length takes the last 4, filling the 512-byte
        // head the reader expects.
        AppendInt32(bytes, static_cast<int64_t>(record.Data.size()));
        bytes += record.Data;
    }
    return bytes;
}
