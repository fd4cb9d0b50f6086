/*
 * TStream builds its whole-buffer transfers, size and copying on three virtual primitives: Read,
 * Write and Seek. TMemoryStream serves them from a byte vector with its own position, and
 * TFileStream serves them from a C FILE. Size restores the position. CopyFrom with Count 0 and the
 * loads rewind their source and leave it at the end.
 */
#include "Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Exceptions.h"
#include "Format.h"

int64_t TStream::Size()
{
    const int64_t position = Position();
    const int64_t size = Seek(0, soEnd);
    SetPosition(position);
    return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count)
{
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count)
{
    // Count 0 means all of Source: it is rewound and its size taken, whatever its position was.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    // The buffer holds at most 0xF000 bytes; for example, Count 100000 moves 61440 bytes, then
    // 38560. A short transfer raises and leaves what was already copied in place.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, 0xF000)));
    for (int64_t left = Count; left > 0;) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        Source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return Count;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    // With 10 bytes, position 8 and Count 5 it reads 2; a position past the end or a negative
    // Count reads 0.
    const int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(Count, 0));
    if (n > 0)
        std::memcpy(Buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    // resize zero-fills any gap between the old end and a position past it, so a write after a far
    // seek leaves zeros before the data.
    if (position_ + Count > Size())
        data_.resize(static_cast<size_t>(position_ + Count));
    std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
    position_ += Count;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? position_ : Size());
    // A target before the start returns -1 and leaves the position as it was; a target past the
    // end is kept.
    if (base + Offset < 0)
        return -1;
    position_ = base + Offset;
    return position_;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    data_.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear()
{
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    // SetSize first gives data_ room for the whole source, then ReadBuffer raises if fewer bytes
    // arrive.
    SetSize(Stream.Size());
    Stream.ReadBuffer(data_.data(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& Stream) { Stream.WriteBuffer(data_.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& FileName)
{
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : fileName_(FileName)
{
    std::error_code error;
    // For the opening modes a directory is refused with is_a_directory before fopen is tried;
    // fmCreate leaves that refusal to fopen.
    if (Mode != fmCreate && std::filesystem::is_directory(FileName, error))
        error = std::make_error_code(std::errc::is_a_directory);
    else {
        // fmOpenWrite and fmOpenReadWrite both use r+b, so the file must already exist; w+b
        // creates or truncates it.
        const char* access = Mode == fmCreate ? "w+b" : (Mode == fmOpenRead ? "rb" : "r+b");
        file_ = std::fopen(FileName.c_str(), access);
        // errno is read straight after fopen, before another call can change it.
        if (!file_)
            error = std::error_code(errno, std::generic_category());
    }
    if (!file_) {
        if (Mode == fmCreate)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, error.message()}));
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, error.message()}));
    }
    // Unbuffered, so that a failing write is seen by the call that made it.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

// The constructor throws whenever fopen failed, so file_ is never null here.
TFileStream::~TFileStream() { std::fclose(file_); }

void TFileStream::SwitchTo(LastTransfer Transfer)
{
    // The C stream needs a positioning call between reading and writing; an fseek by 0 from the
    // current place is one, and it does not move the position.
    if (last_ != ltNone && last_ != Transfer)
        std::fseek(file_, 0, SEEK_CUR);
    last_ = Transfer;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    SwitchTo(ltRead);
    return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), file_));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    SwitchTo(ltWrite);
    return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), file_));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
    // A seek is itself such a call, so the next transfer in either direction needs no extra fseek.
    last_ = ltNone;
    if (std::fseek(file_, static_cast<long>(Offset), whence) != 0)
        return -1;
    return std::ftell(file_);
}
