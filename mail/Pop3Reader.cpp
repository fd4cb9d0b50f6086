/*
 * Keeps received bytes in pending_ and cuts replies off its front once they are complete. begin_
 * marks what is taken, and searched_ how far the current reply was already searched, so a reply
 * arriving in many pieces is not searched again from its start; Take resets searched_ for the next
 * reply. Line and List give rrMore until their reply is whole, and rrTooLong, taking nothing, once
 * a limit is passed.
 */
#include "mail/Pop3Reader.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* CrLf = "\r\n";
constexpr const char* ListEnd = "\r\n.\r\n";

} // namespace

void TPop3Reader::Add(const char* Data, size_t Size)
{
    // What was taken goes once it is the larger part, so that taking stays linear.
    if (begin_ > 0 && begin_ >= pending_.size() / 2) {
        pending_.erase(0, begin_);
        begin_ = 0;
    }
    pending_.append(Data, Size);
}

void TPop3Reader::Clear()
{
    pending_.clear();
    begin_ = 0;
    searched_ = 0;
    midLine_ = false;
}

void TPop3Reader::Take(size_t Size)
{
    begin_ += Size;
    searched_ = 0;
    if (begin_ == pending_.size()) {
        pending_.clear();
        begin_ = 0;
    }
}

TPop3Reader::TResult TPop3Reader::Line(std::string& Reply)
{
    // A CR at the end of what was searched may begin the CR LF.
    const size_t from = begin_ + (searched_ > 0 ? searched_ - 1 : 0);
    const size_t end = pending_.find(CrLf, from);
    if (end == std::string::npos) {
        searched_ = Pending();
        return Pending() > MaxLine ? rrTooLong : rrMore;
    }
    if (end - begin_ > MaxLine)
        return rrTooLong;
    Reply.assign(pending_, begin_, end + 2 - begin_);
    Take(end + 2 - begin_);
    return rrDone;
}

TPop3Reader::TResult TPop3Reader::List(std::string& Reply)
{
    if (Pending() == 0)
        return rrMore;
    if (pending_[begin_] == '-')
        return Line(Reply);
    // The first line must be whole and within MaxLine before the end is sought.
    const size_t lineEnd = pending_.find(CrLf, begin_);
    if (lineEnd == std::string::npos || lineEnd - begin_ > MaxLine)
        return Pending() > MaxLine || lineEnd != std::string::npos ? rrTooLong : rrMore;
    // The end's CR LF may be the first line's own: an empty list is "+OK" CR LF "." CR LF.
    const size_t from = std::max(lineEnd, begin_ + (searched_ > 4 ? searched_ - 4 : 0));
    // Going back 4 bytes finds an end whose first bytes came in an earlier piece.
    const size_t end = pending_.find(ListEnd, from);
    if (end == std::string::npos) {
        searched_ = Pending();
        return Pending() > MaxList ? rrTooLong : rrMore;
    }
    const size_t size = end + 5 - begin_;
    if (size > MaxList)
        return rrTooLong;
    Reply.assign(pending_, begin_, size);
    Take(size);
    return rrDone;
}

void TPop3Reader::StartText() { midLine_ = false; }

TPop3Reader::TResult TPop3Reader::Text(std::string& Text)
{
    size_t start = begin_;
    bool done = false;
    for (size_t end; (end = pending_.find(CrLf, start)) != std::string::npos; start = end + 2) {
        // The rest of a line partly handed out goes as it is, since its leading "." was already
        // dealt with.
        if (std::exchange(midLine_, false)) {
            Text.append(pending_, start, end + 2 - start);
        } else if (end - start == 1 && pending_[start] == '.') {
            done = true;
            start = end + 2;
            break;
        } else {
            const size_t from = pending_[start] == '.' ? start + 1 : start;
            Text.append(pending_, from, end + 2 - from);
        }
    }
    Take(start - begin_);
    if (done)
        return rrDone;
    // Example: 3000 bytes without CR LF give 2999 now; if the held byte is a CR and LF follows,
    // the next call appends CR LF.
    if (Pending() > MaxHeldText) {
        const size_t from = begin_ + (!midLine_ && pending_[begin_] == '.' ? 1 : 0);
        Text.append(pending_, from, pending_.size() - 1 - from);
        Take(pending_.size() - 1 - begin_);
        midLine_ = true;
    }
    return rrMore;
}
