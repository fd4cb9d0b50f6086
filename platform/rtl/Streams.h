#pragma once
// The class library's byte streams: the abstract stream with its position, a stream in
// memory and a stream over a file. Seeking before the start fails (the position stays and
// Seek returns -1); seeking past the end is allowed and a write there fills the gap.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Component.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Read and Write move up to Count bytes and return how many they moved (0 at the end).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Returns the new position, or -1 when it would lie before the start.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, soBeginning); }

    // All or nothing: a short transfer raises EReadError "Stream read error" /
    // EWriteError "Stream write error".
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position; Count 0 copies the whole of Source from its
    // start. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    uint8_t* Memory() { return data_.data(); }
    // Growing fills with zeros; the position stays unless it would lie past the new end.
    void SetSize(int64_t NewSize);
    void Clear();

    // The loads replace the contents with the whole of the source; the saves write the whole
    // contents whatever the position.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream);
    void SaveToFile(const std::string& FileName);

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// fmCreate creates the file or empties it, open for reading and writing.
enum TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file "name". reason" or, for fmCreate, EFCreateError
    // "Cannot create file "name". reason".
    TFileStream(const std::string& FileName, TFileMode Mode);
    ~TFileStream() override;

    const std::string& FileName() const { return fileName_; }

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    enum LastTransfer { ltNone, ltRead, ltWrite };
    // The C library wants a seek between reading and writing.
    void SwitchTo(LastTransfer Transfer);

    std::string fileName_;
    std::FILE* file_ = nullptr;
    LastTransfer last_ = ltNone;
};
