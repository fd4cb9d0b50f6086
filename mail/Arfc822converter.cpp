/*
 * Converts data between mail transfer encodings and also decodes RFC 2047 header words. Write
 * appends bytes to input_, and HandleInputData cuts them into units: lines, or blocks for binary
 * input. Each unit is decoded by InputType and handed to AppendOutput, which encodes it by
 * OutputType into output_. Read, ReadLine, SaveToStream and TakeOutput then consume output_ from
 * position_. A unit split across writes is carried in pending_, base64Rest_, inTag_ and searched_;
 * Close runs a final pass that flushes them, and Open clears everything first.
 */
#include "mail/Arfc822converter.h"

#include <nettle/base64.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "os/Charsets.h"
#include "os/HandleStream.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"

namespace {

// Binary input is handed to AppendOutput in blocks of at most this many bytes.
constexpr size_t BinaryUnitSize = 15999;
// 57 bytes are 19 whole groups of three, so a full Base64 line is 76 characters with no padding.
constexpr size_t Base64LineBytes = 57;
// 45 bytes are 15 groups, or 60 characters after the uuencode length character.
constexpr size_t UULineBytes = 45;
// The size of the one read in LoadFromStream and of each write in SaveToStream.
constexpr size_t StreamChunk = 4096;
// ReadLine looks for a line end only this far past Position; a longer line comes back in pieces of
// this size.
constexpr size_t ReadLineWindow = 4095;

const char* const Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool StartsWithText(const std::string& Text, const char* Prefix)
{
    const size_t n = std::strlen(Prefix);
    // The prefix is compared with SameText, so a text shorter than the prefix never matches.
    return Text.size() >= n && SameText(Text.substr(0, n), Prefix);
}

// Gives -1 for anything that is not a hex digit, which callers test with >= 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Hex2(unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    // Upper-case escape, e.g. 0xE9 gives "=E9".
    return {'=', digits[c >> 4], digits[c & 15]};
}

// Quoted-printable decoding; in an RFC 2047 word "_" stands for a blank.
std::string DecodeQuoted(const std::string& Text, bool Word)
{
    std::string s;
    const size_t n = Text.size();
    size_t i = 0;
    while (i < n) {
        const char c = Text[i];
        // The "_" rule holds only for header words; in a body "_" is an ordinary character.
        if (c == '_' && Word) {
            s += ' ';
            ++i;
        } else if (c != '=') {
            s += c;
            ++i;
        } else if (i + 1 < n && IsLineBreak(Text[i + 1])) {
            // Soft line break: "=" and one line end (CR LF, or a lone CR or LF).
            i += Text[i + 1] == '\r' && i + 2 < n && Text[i + 2] == '\n' ? 3 : 2;
        } else if (i + 2 < n && HexValue(Text[i + 1]) >= 0 && HexValue(Text[i + 2]) >= 0) {
            // For example, "=3D" gives 3 * 16 + 13 = 61, the character "=".
            s += static_cast<char>(HexValue(Text[i + 1]) * 16 + HexValue(Text[i + 2]));
            i += 3;
        } else if (i + 1 == n) {
            break; // a soft line break at the very end of the data
        } else {
            s += c; // not an escape: kept as written
            ++i;
        }
    }
    return s;
}

// The bytes of the complete groups of four Base64 characters; the characters of an incomplete
// last group are left in Rest. Characters outside the alphabet are skipped.
std::string DecodeBase64Groups(const std::string& Text, std::string& Rest)
{
    // The value of each character: 0..63 in the alphabet, -1 for "=", -2 for the others.
    static const auto digits = [] {
        // Every byte starts as -2 (skipped); the alphabet and "=" then overwrite their own
        // entries.
        std::array<int8_t, 256> table;
        table.fill(-2);
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(Base64Alphabet[i])] = static_cast<int8_t>(i);
        table['='] = -1;
        return table;
    }();
    std::string s;
    s.reserve(Text.size() / 4 * 3);
    int values[4];
    int count = 0;
    Rest.clear();
    for (const char c : Text) {
        const int digit = digits[static_cast<unsigned char>(c)];
        if (digit == -2)
            continue;
        // Rest holds the characters of the group being read, so an incomplete last group survives
        // for the caller.
        Rest += c;
        values[count++] = digit;
        if (count < 4)
            continue;
        count = 0;
        Rest.clear();
        // A padding value of -1 counts as 0 in the 24-bit group.
        const uint32_t group = static_cast<uint32_t>(std::max(values[0], 0)) << 18 |
                               static_cast<uint32_t>(std::max(values[1], 0)) << 12 |
                               static_cast<uint32_t>(std::max(values[2], 0)) << 6 |
                               static_cast<uint32_t>(std::max(values[3], 0));
        // For example, "QQ==" gives values 16, 16, -1, -1 and the group 0x410000. Only one byte is
        // kept, 0x41, because the third value is padding.
        const int bytes = values[2] < 0 ? 1 : values[3] < 0 ? 2 : 3;
        for (int k = 0; k < bytes; ++k)
            s += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
    }
    return s;
}

// One RFC 2047 word at Start ("=?"): its character set (without an RFC 2231 language), its
// encoding and its encoded text; End is just past its "?=".
struct EncodedWord {
    std::string charset;
    char encoding;
    std::string text;
    size_t end;
};

// The first "?=" at or after a position, searched again only once the reading has passed the
// one found, so that many word openers without an end cost one search, not one each.
class WordEnds {
public:
    explicit WordEnds(const std::string& Text) : text_(Text) {}
    size_t From(size_t At)
    {
        // After a miss, found_ stays npos and is never searched again; a found end is searched
        // again only once At has passed it.
        if (!searched_ || (found_ != std::string::npos && found_ < At))
            found_ = text_.find("?=", At), searched_ = true;
        return found_;
    }

private:
    // Only a reference is held, so the text must outlive this object.
    const std::string& text_;
    bool searched_ = false;
    size_t found_ = 0;
};

bool ReadEncodedWord(const std::string& Text, size_t Start, WordEnds& Ends, EncodedWord& Word)
{
    // The charset runs from after "=?" to the next "?" and must not be empty; one encoding letter
    // and a "?" must follow. In "=?utf-8?B?QQ==?=" the charset ends at 7, the letter is at 8, the
    // text "QQ==" runs from 10 to the "?=" at 14, and End is 16.
    const size_t charsetEnd = Text.find('?', Start + 2);
    if (charsetEnd == std::string::npos || charsetEnd == Start + 2 || charsetEnd + 2 >= Text.size() ||
        Text[charsetEnd + 2] != '?')
        return false;
    // The encoding letter is accepted in either case.
    Word.encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(Text[charsetEnd + 1])));
    if (Word.encoding != 'Q' && Word.encoding != 'B')
        return false;
    // The word ends at the first "?=" after its encoding, so that an encoded text that begins
    // with "=" does not end it early.
    const size_t end = Ends.From(charsetEnd + 3);
    if (end == std::string::npos)
        return false;
    Word.charset = Text.substr(Start + 2, charsetEnd - Start - 2);
    // "us-ascii*en" becomes "us-ascii"; a charset with no "*" is kept whole.
    Word.charset = Word.charset.substr(0, Word.charset.find('*'));
    Word.text = Text.substr(charsetEnd + 3, end - charsetEnd - 3);
    Word.end = end + 2;
    return true;
}

// The word's bytes in its character set. A Base64 text may lack its padding.
std::string DecodeWordBytes(const EncodedWord& Word)
{
    if (Word.encoding == 'Q')
        return DecodeQuoted(Word.text, true);
    std::string rest;
    std::string bytes = DecodeBase64Groups(Word.text, rest);
    // Two or three unpadded leftover characters are padded and decoded, e.g. "QQ" becomes "QQ=="
    // and gives "A". A single leftover character gives nothing.
    if (rest.size() >= 2 && rest.find('=') == std::string::npos)
        bytes += DecodeBase64Groups(rest + std::string(4 - rest.size(), '='), rest);
    return bytes;
}


// Where a line of that type ends in Text from Start: the position of the end and its length.
bool FindLineEnd(const std::string& Text, size_t Start, size_t Limit, TARfc822DataType Type, size_t& At, size_t& Length)
{
    // Limit bounds the search, and a line end found at or past it counts as none.
    const size_t end = std::min(Text.size(), Limit);
    if (Type == rdtUnixText) {
        // An end that is not found leaves At at npos, which fails the comparison with end.
        At = Text.find('\n', Start);
        Length = 1;
        return At < end;
    }
    if (Type == rdtHtml) {
        size_t best = std::string::npos;
        for (const char* tag : {"<br>", "<p>"}) {
            // The earlier of "<br>" and "<p>" within the window wins, found in a lower-cased copy.
            // When neither is found, the search falls back to CR LF.
            const size_t at = LowerCase(Text.substr(Start, end - Start)).find(tag);
            if (at != std::string::npos && (best == std::string::npos || Start + at < best)) {
                best = Start + at;
                Length = std::strlen(tag);
            }
        }
        if (best != std::string::npos) {
            At = best;
            return true;
        }
    }
    Length = 2;
    // In quoted text, a CR LF right after "=" is a soft break, so the search moves past it.
    for (At = Text.find("\r\n", Start); At != std::string::npos && At < end; At = Text.find("\r\n", At + 1))
        if (Type != rdtQuotedText || At == 0 || Text[At - 1] != '=')
            return true;
    return false;
}

} // namespace

std::string CharsetTextToUtf8(const std::string& Charset, const std::string& Bytes)
{
    std::string text;
    // When the named set cannot be converted, the bytes are kept if they are valid UTF-8 and read
    // as Windows-1252 otherwise.
    if (CharsetToUtf8(Charset, Bytes, text))
        return text;
    return IsValidUtf8(Bytes) ? Bytes : Windows1252ToUtf8(Bytes);
}

std::string DecodeHeaderWords(const std::string& Text)
{
    std::string result;
    // Adjacent words in one character set are joined as bytes before they are converted, so
    // that a character split over two words comes out whole.
    std::string pending, pendingCharset;
    bool havePending = false;
    // Converts the joined bytes in their one charset and empties the buffer. The first word after
    // a flush starts a new run.
    auto flush = [&] {
        if (havePending)
            result += CharsetTextToUtf8(pendingCharset, pending);
        havePending = false;
        pending.clear();
    };
    size_t at = 0;
    WordEnds ends(Text);
    for (size_t start = Text.find("=?"); start != std::string::npos; start = Text.find("=?", start + 2)) {
        EncodedWord word;
        // A "=?" that opens no complete word stays in the text: it becomes part of the next gap or
        // of the tail.
        if (!ReadEncodedWord(Text, start, ends, word))
            continue;
        const std::string gap = Text.substr(at, start - at);
        // White space between two encoded words is not part of the text.
        if (!havePending || gap.find_first_not_of(" \t\r\n") != std::string::npos) {
            flush();
            result += gap;
        }
        // Words in a different charset cannot share one conversion, so the pending run is
        // converted first.
        if (havePending && !SameText(word.charset, pendingCharset))
            flush();
        pending += DecodeWordBytes(word);
        pendingCharset = word.charset;
        havePending = true;
        at = word.end;
        // The loop adds 2, so the next search starts just past this word's "?=".
        start = word.end - 2;
    }
    flush();
    // Text after the last word is kept as written.
    return result + Text.substr(at);
}

TARfc822Converter::TARfc822Converter(TComponent* Owner) : TComponent(Owner) {}

void TARfc822Converter::Open()
{
    // Reopening first closes, which converts the input still held.
    if (opened_)
        Close();
    Clear();
    inTag_ = false;
    opened_ = true;
    if (OnOpen)
        OnOpen(this);
}

void TARfc822Converter::Close()
{
    // The final pass converts an incomplete last line and writes out the Base64 or uuencode bytes
    // still pending.
    HandleInputData(true);
    opened_ = false;
    if (OnClose)
        OnClose(this);
}

int TARfc822Converter::Write(const void* Data, int Count)
{
    if (!opened_) {
        if (!AutoOpen)
            return 0;
        Open();
    }
    if (Count <= 0)
        return 0;
    // Input accumulates until HandleInputData can cut whole units from it.
    input_.append(static_cast<const char*>(Data), static_cast<size_t>(Count));
    HandleInputData(false);
    return Count;
}

int TARfc822Converter::WriteLine(const std::string& Text)
{
    if (InputType == rdtBinary)
        return Write(Text);
    size_t at, length;
    // With no line end, the whole text is written; length is still added to the return value.
    if (!FindLineEnd(Text, 0, Text.size(), InputType, at, length))
        at = Text.size();
    Write(Text.data(), static_cast<int>(at));
    return static_cast<int>(at + length);
}

int TARfc822Converter::LoadFromStream(TStream& Stream)
{
    char buffer[StreamChunk];
    // A single read only: a stream longer than 4096 bytes needs repeated calls.
    const int64_t n = Stream.Read(buffer, sizeof buffer);
    return n > 0 ? Write(buffer, static_cast<int>(n)) : 0;
}

int TARfc822Converter::LoadFromFile(int Handle)
{
    THandleStream file(Handle);
    return LoadFromStream(file);
}

int TARfc822Converter::SaveToStream(TStream& Stream)
{
    int written = 0;
    while (position_ < output_.size()) {
        const size_t n = std::min(StreamChunk, output_.size() - position_);
        const int64_t moved = Stream.Write(output_.data() + position_, static_cast<int64_t>(n));
        // A negative result counts as nothing written. A short write stops the copy, and Position
        // stays at the first byte not written.
        position_ += static_cast<size_t>(std::max<int64_t>(moved, 0));
        written += static_cast<int>(std::max<int64_t>(moved, 0));
        if (moved < static_cast<int64_t>(n))
            break;
    }
    return written;
}

int TARfc822Converter::SaveToFile(int Handle)
{
    THandleStream file(Handle);
    return SaveToStream(file);
}

int TARfc822Converter::Read(void* Buffer, int Count)
{
    if (Count <= 0 || position_ >= output_.size())
        return 0;
    const size_t n = std::min(static_cast<size_t>(Count), output_.size() - position_);
    std::memcpy(Buffer, output_.data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
}

int TARfc822Converter::ReadLine(std::string& Line, int Size)
{
    Line.clear();
    if (OutputType == rdtBinary || position_ >= output_.size() || Size <= 0)
        return 0;
    // The window is clamped to the end of the output.
    const size_t limit = std::min(output_.size(), position_ + ReadLineWindow);
    size_t at, length;
    if (!FindLineEnd(output_, position_, limit, OutputType, at, length)) {
        at = limit;
        length = 0;
    }
    // The line is cut to Size - 1 bytes, but Position moves past the whole line found and its end.
    Line = output_.substr(position_, std::min(at - position_, static_cast<size_t>(Size - 1)));
    position_ = at + length;
    return static_cast<int>(Line.size());
}

std::string TARfc822Converter::TakeOutput()
{
    // Position may lie past the end after a Seek, which would give an empty result.
    std::string taken = output_.substr(std::min(position_, output_.size()));
    output_.clear();
    position_ = 0;
    return taken;
}

int TARfc822Converter::Seek(int Offset, TSeekOrigin Origin)
{
    // For example, Seek(-5, soEnd) on 100 bytes of output gives 95.
    const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? static_cast<int64_t>(position_) : Size();
    const int64_t target = base + Offset;
    // A target before the start leaves Position where it was; one past the end is clamped to Size.
    if (target >= 0)
        position_ = static_cast<size_t>(std::min<int64_t>(target, Size()));
    return Position();
}

void TARfc822Converter::Clear()
{
    input_.clear();
    inputPosition_ = 0;
    // A cleared searched_ means the next line-end search starts from the input position again.
    searched_ = 0;
    output_.clear();
    position_ = 0;
    pending_.clear();
    base64Rest_.clear();
}

size_t TARfc822Converter::InputLineEnd() const
{
    // The search starts at searched_ when that is further on, so a put-back line is not scanned
    // again.
    return input_.find('\n', std::max(inputPosition_, searched_));
}

bool TARfc822Converter::TakeInputLine(std::string& Line)
{
    const size_t lf = InputLineEnd();
    if (lf == std::string::npos) {
        Line = input_.substr(inputPosition_);
        inputPosition_ = input_.size();
        return false;
    }
    // A CR just before the LF is dropped, and the line always gets CR LF. Text with no LF is taken
    // whole, with no end added.
    const size_t end = lf > inputPosition_ && input_[lf - 1] == '\r' ? lf - 1 : lf;
    Line = input_.substr(inputPosition_, end - inputPosition_) + "\r\n";
    inputPosition_ = lf + 1;
    return true;
}

int TARfc822Converter::ReadNextLine(std::string& Line, int Size)
{
    // Taking the line moves the input position, but input_ keeps its bytes until HandleInputData
    // erases them.
    TakeInputLine(Line);
    Line = Line.substr(0, static_cast<size_t>(std::max(Size - 1, 0)));
    return static_cast<int>(Line.size());
}

void TARfc822Converter::HandleInputData(bool Final)
{
    // Each pass starts at the front of input_, since every earlier pass erased what it used.
    inputPosition_ = 0;
    // Appending must not move the caller's read position, so it is saved here and restored after
    // the loop.
    const size_t callerPosition = position_;
    const size_t sizeBefore = output_.size();
    bool putBack = false;
    // With either type rdtNone nothing is converted, and the input stays held.
    while (InputType != rdtNone && OutputType != rdtNone && inputPosition_ < input_.size()) {
        std::string unit;
        if (InputType == rdtBinary) {
            unit = input_.substr(inputPosition_, BinaryUnitSize);
            inputPosition_ += unit.size();
        } else {
            std::string line;
            // Every encoded input keeps an incomplete last line for the next write, so that an
            // escape or a group split between two writes is not lost.
            const bool encoded = InputType == rdtBase64 || InputType == rdtUuCode || InputType == rdtQuotedText ||
                                 InputType == rdtHtml;
            // An encoded line with no end yet waits for more input; on the final pass it is
            // converted as it is.
            if (encoded && !Final && InputLineEnd() == std::string::npos) {
                putBack = true;
                break;
            }
            TakeInputLine(line);
            switch (InputType) {
            case rdtQuotedText: unit = DecodeQuotedPrintable(line); break;
            case rdtHtml: unit = DecodeHtml(DecodeQuotedPrintable(line)); break;
            // A group may continue on the next line: lines need not hold whole groups.
            case rdtBase64: unit = DecodeBase64Groups(base64Rest_ + line, base64Rest_); break;
            case rdtUuCode: unit = UUDecode(line); break;
            default: unit = line; break;
            }
        }
        // Each decoded unit is encoded at once, so output grows as input arrives.
        AppendOutput(unit, false);
    }
    // Used input is erased so that input_ holds only the put-back line.
    input_.erase(0, inputPosition_);
    inputPosition_ = 0;
    // The put-back line was searched to its end, so the next search starts after it.
    searched_ = putBack ? input_.size() : 0;
    // An empty final unit makes Base64 and uuencode output write their short last line.
    if (Final)
        AppendOutput("", true);
    position_ = callerPosition;
    if (output_.size() != sizeBefore && OnChange)
        OnChange(this);
}

void TARfc822Converter::AppendOutput(const std::string& Unit, bool Final)
{
    switch (OutputType) {
    case rdtNone:
        break;
    case rdtBinary:
        output_ += Unit;
        break;
    case rdtBase64:
    case rdtUuCode: {
        // Whole lines of 57 (45) bytes as they fill; the rest when the input ends.
        const size_t line = OutputType == rdtBase64 ? Base64LineBytes : UULineBytes;
        pending_ += Unit;
        size_t at = 0;
        // For example, 130 pending bytes for Base64 give two 57-byte lines and keep 16 bytes. On
        // the final call those 16 become a short line.
        while (at < pending_.size() && (pending_.size() - at >= line || Final)) {
            const std::string bytes = pending_.substr(at, line);
            output_ += OutputType == rdtBase64 ? EncodeBase64(bytes) : UUEncode(bytes);
            at += bytes.size();
        }
        pending_.erase(0, at);
        break;
    }
    case rdtHtml:
        output_ += EncodeHtml(Unit);
        break;
    case rdtPlainText:
    case rdtQuotedText:
    case rdtUnixText: {
        // NUL bytes are kept: a text with one is not cut there.
        const std::string text = OutputType == rdtQuotedText ? EncodeQuotedPrintable(Unit) : Unit;
        const char* end = OutputType == rdtUnixText ? "\n" : "\r\n";
        size_t start = 0;
        for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
            // A CR LF or a lone LF both become the output's line end; a lone CR is left as it is.
            const size_t lineEnd = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
            output_ += text.substr(start, lineEnd - start) + end;
            start = lf + 1;
        }
        // A tail with no LF is written without an end, and the next unit continues it.
        output_ += text.substr(start);
        break;
    }
    }
}

std::string TARfc822Converter::EncodeBase64(const std::string& Data)
{
    std::string s;
    for (size_t at = 0; at < Data.size(); at += Base64LineBytes) {
        const size_t n = std::min(Base64LineBytes, Data.size() - at);
        // nettle writes padded output of this length, e.g. 76 characters for 57 bytes.
        std::string line(BASE64_ENCODE_RAW_LENGTH(n), '\0');
        base64_encode_raw(reinterpret_cast<char*>(line.data()), n, reinterpret_cast<const uint8_t*>(Data.data() + at));
        s += line;
        if (n == Base64LineBytes || n % 3 != 0)
            s += "\r\n";
    }
    return s;
}

std::string TARfc822Converter::DecodeBase64(const std::string& Text)
{
    std::string rest;
    return DecodeBase64Groups(Text, rest);
}

std::string TARfc822Converter::UUEncode(const std::string& Data)
{
    // A 6-bit value of 0 is written as a backquote rather than a blank.
    auto character = [](uint32_t value) { return value == 0 ? '`' : static_cast<char>(value + 32); };
    // The first character holds the byte count plus 32, e.g. 45 bytes give "M".
    std::string s(1, static_cast<char>(Data.size() % 64 + 32));
    for (size_t at = 0; at < Data.size(); at += 3) {
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (at + k < Data.size() ? static_cast<unsigned char>(Data[at + k]) : 0);
        for (int k = 3; k >= 0; --k)
            s += character((group >> (6 * k)) & 0x3F);
        // After every 45 bytes, when more follow, a new line starts with its own length character.
        if ((at + 3) % UULineBytes == 0 && at + 3 < Data.size())
            s += "\r\n" + std::string(1, static_cast<char>(std::min(Data.size() - at - 3, UULineBytes) % 64 + 32));
    }
    return s + "\r\n";
}

std::string TARfc822Converter::UUDecode(const std::string& Text)
{
    if (StartsWithText(Text, "begin ") || StartsWithText(Text, "end") || Text.empty())
        return "";
    // The masking makes a backquote (96 - 32 = 64) count as 0, the same as a blank.
    const size_t count = static_cast<size_t>((static_cast<unsigned char>(Text[0]) - 32) & 0x3F);
    std::string s;
    uint32_t values[4];
    int have = 0;
    for (size_t i = 1; i < Text.size() && s.size() < count; ++i) {
        if (IsLineBreak(Text[i]))
            continue;
        // Line ends inside the text are skipped, and a partial last group gives no bytes.
        values[have++] = (static_cast<unsigned char>(Text[i]) - 32) & 0x3F;
        if (have < 4)
            continue;
        have = 0;
        const uint32_t group = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
        for (int k = 0; k < 3; ++k)
            s += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
    }
    // The groups decode whole, so the zero fill bytes are cut back to the stated count.
    return s.substr(0, count);
}

std::string TARfc822Converter::EncodeQuotedPrintable(const std::string& Text) const
{
    std::string s;
    int counter = 0;
    for (const char c : Text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Printable ASCII except "=" is copied, as are tab, blank, CR and LF; every other byte
        // becomes "=XY".
        const bool copied = (u >= '!' && u <= '<') || (u >= '>' && u <= '~') || c == '\t' || c == ' ' || IsLineBreak(c);
        s += copied ? std::string(1, c) : Hex2(u);
        // A line end starts a new line; a soft break never goes between CR and LF.
        if (IsLineBreak(c)) {
            counter = 0;
            continue;
        }
        // An escape counts three characters toward the line length.
        counter += copied ? 1 : 3;
        // The break follows the character that reaches the limit. With a limit of 80, an escape
        // added at 79 leaves 82 characters before the "=".
        if (counter >= MaxLineLength) {
            s += "=\r\n";
            counter = 0;
        }
    }
    return s;
}

std::string TARfc822Converter::DecodeQuotedPrintable(const std::string& Text)
{
    return DecodeQuoted(Text, false);
}

std::string TARfc822Converter::ConvertCharSet(const std::string& Text)
{
    return DecodeHeaderWords(Text);
}

std::string TARfc822Converter::DecodeHtml(const std::string& Text)
{
    static const std::pair<const char*, const char*> replacements[] = {
        {"<br>", "\r\n"}, {"<p>", "\r\n\r\n"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", " "}};
    std::string s;
    size_t i = 0;
    while (i < Text.size()) {
        if (inTag_) {
            // inTag_ is a member, so a tag left open at the end of one call is still skipped in
            // the next.
            inTag_ = Text[i++] != '>';
            continue;
        }
        bool replaced = false;
        // Replacements are tried before tag handling, so "<br>" and "<p>" become line breaks
        // rather than being removed as tags.
        for (const auto& [from, to] : replacements) {
            const size_t n = std::strlen(from);
            if (SameText(Text.substr(i, n), from)) {
                s += to;
                i += n;
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        const char c = Text[i++];
        if (c == '<')
            inTag_ = true;
        else if (c == ' ')
            s += i > 1 && Text[i - 2] != ' ' ? " " : "";
        else if (c != '\t' && !IsLineBreak(c))
            s += c;
    }
    return s;
}

std::string TARfc822Converter::EncodeHtml(const std::string& Text)
{
    std::string s;
    size_t i = 0;
    while (i < Text.size()) {
        const char c = Text[i];
        if (c == ' ') {
            size_t run = 0;
            while (i + run < Text.size() && Text[i + run] == ' ')
                ++run;
            // A single blank stays as it is; a run of two or more becomes one "&nbsp;" per blank.
            if (run == 1) {
                s += ' ';
            } else {
                for (size_t k = 0; k < run; ++k)
                    s += "&nbsp;";
            }
            i += run;
            continue;
        }
        ++i;
        switch (c) {
        case '\t': s += "&nbsp;"; break;
        case '\r': break;
        case '\n':
            // An LF followed by another line break marks a paragraph. For example, "a\r\n\r\nb"
            // gives "a<p>\r\nb", as the second CR LF is consumed here.
            if (i < Text.size() && IsLineBreak(Text[i])) {
                s += "<p>\r\n";
                i += Text[i] == '\r' ? 2 : 1;
            } else {
                s += "<br>\r\n";
            }
            break;
        case '"': s += "&quot;"; break;
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        default: s += c;
        }
    }
    return s;
}
