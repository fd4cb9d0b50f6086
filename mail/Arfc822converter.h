#pragma once
// Transcoding between mail encodings: bytes written in one representation (InputType) are
// decoded unit by unit (a line, or a block of binary data) and encoded into another
// (OutputType), to be read back whole, by lines or into a stream. The codecs are also called
// directly: Base64, uuencode, quoted-printable, RFC 2047 encoded words, and a small HTML
// decoding and encoding.

#include <cstdint>
#include <string>

#include "rtl/Component.h"
#include "rtl/Streams.h"

enum TARfc822DataType : uint8_t {
    rdtNone, rdtBinary, rdtPlainText, rdtQuotedText, rdtUnixText, rdtBase64, rdtHtml, rdtUuCode
};

class TARfc822Converter : public TComponent {
public:
    explicit TARfc822Converter(TComponent* Owner);

    bool AutoOpen = true;  // Write opens the converter when it is not open
    int MaxLineLength = 80; // line length limit of quoted-printable output
    TARfc822DataType InputType = rdtBase64;
    TARfc822DataType OutputType = rdtBinary;
    TNotifyEvent OnOpen, OnClose, OnChange;

    // Read position in the output, and its size.
    int Position() const { return static_cast<int>(position_); }
    void SetPosition(int Value) { Seek(Value, soBeginning); }
    int Size() const { return static_cast<int>(output_.size()); }
    bool Opened() const { return opened_; }

    void Open();
    // Converts what is left, including an incomplete last line.
    void Close();
    // Count, or 0 when the converter is closed and AutoOpen is off.
    int Write(const void* Data, int Count);
    int Write(const std::string& Data) { return Write(Data.data(), static_cast<int>(Data.size())); }
    // Writes the first line of Text without its line end (all of it for binary input); returns
    // the bytes of Text that line and its end take (the end's length also when none was found).
    int WriteLine(const std::string& Text);
    // Up to 4096 bytes from the stream's position (or from the open file descriptor's), written;
    // the count.
    int LoadFromStream(TStream& Stream);
    int LoadFromFile(int Handle);
    // The output from Position to its end, in chunks of 4096, into the stream (or the open file
    // descriptor); the count. A write that fails stops the copy there.
    int SaveToStream(TStream& Stream);
    int SaveToFile(int Handle);

    int Read(void* Buffer, int Count);
    // One line of the output from Position (none for binary output), without its end, cut to
    // Size - 1 bytes; Position moves past the whole line and its end. Returns the length copied.
    int ReadLine(std::string& Line, int Size);
    // The whole output, whatever Position is.
    std::string ReadString() const { return output_; }
    // The output from Position to its end, taken out of the converter (the input it still holds
    // stays): a conversion in steps hands its output on as it goes and holds none of it twice.
    std::string TakeOutput();
    int Seek(int Offset, TSeekOrigin Origin);
    void Clear();

    // The next line of the input (its end made CR LF), cut to Size - 1 bytes; its length.
    int ReadNextLine(std::string& Line, int Size);
    void HandleInputData(bool Final);

    // Base64 with "=" padding; CR LF after every 76 characters and after a final padded group.
    static std::string EncodeBase64(const std::string& Data);
    // Skips characters outside the alphabet; a short last group gives nothing.
    static std::string DecodeBase64(const std::string& Text);
    // One uuencoded line (45 bytes or fewer): length character, groups, CR LF after 60 characters.
    static std::string UUEncode(const std::string& Data);
    // The bytes of one uuencoded line; "begin" and "end" lines give none.
    static std::string UUDecode(const std::string& Text);
    // Soft line break "=" CR LF when MaxLineLength is reached.
    std::string EncodeQuotedPrintable(const std::string& Text) const;
    static std::string DecodeQuotedPrintable(const std::string& Text);
    // The text with its RFC 2047 encoded words decoded into UTF-8 (DecodeHeaderWords).
    static std::string ConvertCharSet(const std::string& Text);
    // Tags removed (a tag may span lines), line breaks and five entities read, blanks collapsed.
    std::string DecodeHtml(const std::string& Text);
    static std::string EncodeHtml(const std::string& Text);

private:
    // Where the line at the input position ends (its LF); npos when it has no end yet.
    size_t InputLineEnd() const;
    // The line at the input position and whether a line end closed it.
    bool TakeInputLine(std::string& Line);
    void AppendOutput(const std::string& Unit, bool Final);

    std::string input_;
    size_t inputPosition_ = 0;
    // The input before this is a line put back for want of its end: a long line that arrives in
    // many writes is searched once.
    size_t searched_ = 0;
    std::string output_;
    size_t position_ = 0;
    // Decoded bytes waiting for a full Base64 or uuencode line.
    std::string pending_;
    // Base64 input characters of a group that the last line did not complete.
    std::string base64Rest_;
    bool opened_ = false;
    bool inTag_ = false;
};

// The text with its RFC 2047 encoded words decoded into UTF-8; white space between two words is
// dropped, and a "=?" that starts no complete word is kept as written.
std::string DecodeHeaderWords(const std::string& Text);
// Bytes named as being in Charset, as UTF-8: converted when the set is known, else kept when
// they are UTF-8 already, else read as Windows-1252 (what mail programs mean by Latin-1).
std::string CharsetTextToUtf8(const std::string& Charset, const std::string& Bytes);
