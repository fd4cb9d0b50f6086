/*
 * Exercises the stream classes through their shared TStream interface by writing, seeking,
 * resizing and reading back in-memory and file-backed streams, then checking the bytes. ReadAll
 * reads from the current position to the end. WriteText writes a string's bytes. FileContents
 * reads a file straight from disk, so a file stream's effect is checked without going through the
 * stream classes. Each test builds its own streams, and the file tests work in a fresh folder from
 * MakeTestFolder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

std::string ReadAll(TStream& stream)
{
    // Size minus Position is the count of bytes left: Size 8 at position 0 gives an 8-byte string.
    // ReadBuffer raises on a short read, so the length must match exactly.
    std::string text(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
    stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return text;
}

void WriteText(TStream& stream, const std::string& text)
{
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string FileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile)
{
    TMemoryStream stream;
    WriteText(stream, "hello");
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.Size(), 5);

    // Seek returns the new position: size 5 plus -2 from the end is 3.
    EXPECT_EQ(stream.Seek(-2, soEnd), 3);
    char two[2];
    // Read returns the count it actually got. From position 3 only 2 of the 10 asked for remain,
    // and it does not raise.
    EXPECT_EQ(stream.Read(two, 10), 2);
    EXPECT_EQ(std::string(two, 2), "lo");
    // At the end Read returns 0 instead of raising.
    EXPECT_EQ(stream.Read(two, 1), 0);

    // Before the start: refused, the position stays.
    EXPECT_EQ(stream.Seek(-6, soCurrent), -1);
    EXPECT_EQ(stream.Position(), 5);

    // Past the end: a write there fills the gap with zeros.
    stream.SetPosition(7);
    WriteText(stream, "!");
    // Writing 1 byte at position 7 grows the size from 5 to 8, and positions 5 and 6 become zeros.
    EXPECT_EQ(stream.Size(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.Memory()), 8), std::string("hello\0\0!", 8));

    // Overwriting inside the data keeps the size at 8.
    stream.SetPosition(1);
    WriteText(stream, "EL");
    stream.SetPosition(0);
    EXPECT_EQ(ReadAll(stream), std::string("hELlo\0\0!", 8));
}

TEST(MemoryStream, SizeChangesKeepThePositionInside)
{
    TMemoryStream stream;
    WriteText(stream, "abcdef");
    // Shrinking to 3 pulls the position back from 6 to the new end. Growing to 5 leaves it at 3,
    // and the new bytes are zero.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3);
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(std::memcmp(stream.Memory(), "abc\0\0", 5), 0);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(Stream, ShortTransfersRaise)
{
    TMemoryStream stream;
    WriteText(stream, "abc");
    stream.SetPosition(1);
    char buffer[4];
    // From position 1 only 2 of the 3 bytes remain, so ReadBuffer raises instead of reading part.
    // A zero-length ReadBuffer right after succeeds.
    EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 3); }), "Stream read error");
    stream.ReadBuffer(buffer, 0);

    const std::string path = MakeTestFolder("short-write") + "/file";
    WriteText(stream, "x");
    stream.SaveToFile(path);
    TFileStream readOnly(path, fmOpenRead);
    // A stream opened with fmOpenRead cannot write, and WriteBuffer turns that into EWriteError.
    EXPECT_EQ(MessageOf<EWriteError>([&] { WriteText(readOnly, "y"); }), "Stream write error");
}

TEST(Stream, CopyFromTakesAllOrAPart)
{
    TMemoryStream source;
    WriteText(source, "0123456789");
    TMemoryStream target;

    source.SetPosition(7);
    // A count of 0 ignores the source position of 7 and copies all 10 bytes.
    EXPECT_EQ(target.CopyFrom(source, 0), 10); // 0: everything, from the start
    source.SetPosition(2);
    // A nonzero count copies from the source's current position, so "234" is appended at the
    // target's position 10.
    EXPECT_EQ(target.CopyFrom(source, 3), 3);
    target.SetPosition(0);
    EXPECT_EQ(ReadAll(target), "0123456789234");

    source.SetPosition(8);
    // From position 8 only 2 of 3 bytes remain, so CopyFrom raises EReadError.
    EXPECT_THROW(target.CopyFrom(source, 3), EReadError);
}

TEST(FileStream, CreatesWritesAndReadsBack)
{
    const std::string path = MakeTestFolder("file-stream") + "/data.bin";
    {
        TFileStream file(path, fmCreate);
        EXPECT_EQ(file.FileName(), path);
        WriteText(file, "first line\r\n");
        // Reading straight after writing, without a seek in between.
        char c;
        EXPECT_EQ(file.Read(&c, 1), 0);
        WriteText(file, "second");
        // 12 bytes plus 6 gives 18, and the position follows the writes.
        EXPECT_EQ(file.Size(), 18);
        EXPECT_EQ(file.Position(), 18);
        EXPECT_EQ(file.Seek(-6, soEnd), 12);
        EXPECT_EQ(ReadAll(file), "second");
        EXPECT_EQ(file.Seek(-1, soBeginning), -1);
    }
    // The stream closed at the end of the block, so the disk holds everything written.
    EXPECT_EQ(FileContents(path), "first line\r\nsecond");
    {
        TFileStream file(path, fmOpenReadWrite);
        // fmOpenReadWrite keeps the content. "LINE" replaces bytes 6 to 9, which leaves the
        // position at 10 for ReadAll.
        file.SetPosition(6);
        WriteText(file, "LINE");
        EXPECT_EQ(ReadAll(file), "\r\nsecond");
    }
    {
        // fmOpenWrite also keeps the content and writes from offset 0, replacing one byte without
        // truncating.
        TFileStream file(path, fmOpenWrite);
        WriteText(file, "F");
    }
    EXPECT_EQ(FileContents(path), "First LINE\r\nsecond");

    // fmCreate on an existing file truncates it.
    TFileStream emptied(path, fmCreate);
    EXPECT_EQ(emptied.Size(), 0);
}

TEST(FileStream, FailuresNameTheFileAndTheReason)
{
    const std::string folder = MakeTestFolder("file-stream-errors");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(folder + "/missing", fmOpenRead); }),
              "Cannot open file \"" + folder + "/missing\". No such file or directory");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(folder, fmOpenReadWrite); }),
              "Cannot open file \"" + folder + "\". Is a directory");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream(folder + "/no/such/folder", fmCreate); }),
              "Cannot create file \"" + folder + "/no/such/folder\". No such file or directory");
    // Only the base class EStreamError is checked here.
    EXPECT_THROW(TFileStream(folder + "/missing", fmOpenWrite), EStreamError);
}

TEST(MemoryStream, LoadsAndSavesFiles)
{
    const std::string path = MakeTestFolder("memory-file") + "/bytes";
    TMemoryStream stream;
    WriteText(stream, std::string("a\0b\r\n", 5));
    // The whole content is saved even though the position is at the end.
    stream.SaveToFile(path);
    EXPECT_EQ(FileContents(path), std::string("a\0b\r\n", 5));

    TMemoryStream loaded;
    // Loading leaves the position at 0, ready to read.
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Size(), 5);
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_EQ(std::memcmp(loaded.Memory(), "a\0b\r\n", 5), 0);
    EXPECT_THROW(loaded.LoadFromFile(path + ".missing"), EFOpenError);
}

} // namespace
