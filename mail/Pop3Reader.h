#pragma once
// What a POP3 server sends, taken apart as it arrives: reply lines, the multi-line unique-id
// list, and message text up to its "." line. Nothing is kept beyond the limits below, however
// the server cuts or stretches its replies, so a server that streams without end cannot make
// the client hold more than a line's worth.

#include <cstddef>
#include <string>

class TPop3Reader {
public:
    // A reply line longer than this, or a unique-id list larger than the second, is not POP3.
    static constexpr size_t MaxLine = 64 * 1024;
    static constexpr size_t MaxList = 16 * 1024 * 1024;
    // A message line longer than this is handed out in pieces.
    static constexpr size_t MaxHeldText = 2048;

    enum TResult { rrMore, rrDone, rrTooLong };

    void Add(const char* Data, size_t Size);
    // Bytes received and not yet taken.
    size_t Pending() const { return pending_.size() - begin_; }
    void Clear();

    // One reply line with its CR LF.
    TResult Line(std::string& Reply);
    // A multi-line reply with its closing CR LF "." CR LF; a refusal ("-ERR") is one line.
    TResult List(std::string& Reply);

    // Message text from here on: call before the first Text of each message.
    void StartText();
    // Appends the message lines that have arrived to Text, with their CR LF, a leading "." taken
    // off; rrDone once the "." line has come (it is not part of the text, and what follows it
    // stays for the next reply). The last byte of a long line is held back, as it may be the CR
    // of the line's end.
    TResult Text(std::string& Text);

private:
    // Takes the first Size bytes off the pending ones.
    void Take(size_t Size);

    std::string pending_;
    size_t begin_ = 0;     // pending_ from here on is not taken yet
    size_t searched_ = 0;  // how far from begin_ the search for a reply's end has gone
    bool midLine_ = false; // a long message line was partly handed out
};
