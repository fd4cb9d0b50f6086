/*
 * Runs one whois exchange over the owned socket. SetActive(true) copies the port and the address
 * or host, resets the reply state and opens the socket. The first write event sends the single
 * query line, and a later write event closes. Read events append text up to MaxWhoisReplyBytes and
 * split off the complete lines. The disconnect turns any unfinished text into a last line and
 * raises OnWhois unless an error was recorded.
 */
#include "mail/Awhoisclient.h"

#include <algorithm>

namespace {

// Indexed by TAWhoisQueryType, so the nine entries follow the enum's order; wqtDomain sends the
// query with no keyword.
const char* const QueryPrefixes[] = {"",      "HOST ",    "NETWORK ", "PERSON ", "NAME ",
                                     "HANDLE ", "PARTIAL ", "MAILBOX ", "SUMMARY "};

} // namespace

TAWhoisClient::TAWhoisClient(TComponent* Owner) : TComponent(Owner), socket_(new TAClientSocket(this))
{
    socket_->Port = 43;
    socket_->Mode = rmNonBlocking;
    socket_->OnRead = [this](TObject* Sender) { OnSocketRead(Sender); };
    socket_->OnWrite = [this](TObject* Sender) { OnSocketWrite(Sender); };
    socket_->OnDisconnect = [this](TObject* Sender) { OnSocketDisconnect(Sender); };
    socket_->OnError = [this](TObject* Sender, TASocketError Error, int Code, const std::string& Text) {
        OnSocketError(Sender, Error, Code, Text);
    };
}

TAWhoisClient::~TAWhoisClient()
{
    // No event may reach this half-destroyed client while the socket closes.
    socket_->OnDisconnect = nullptr;
    socket_->OnError = nullptr;
    delete socket_;
}

void TAWhoisClient::SetActive(bool Value)
{
    if (Value == active_)
        return;
    if (Value) {
        socket_->Port = Port;
        if (!Address.empty())
            socket_->Address = Address;
        else {
            socket_->Address.clear();
            socket_->Host = Host;
        }
        error_ = seNoError;
        active_ = true;
        querySent_ = false;
        replyLines_.Clear();
        pending_.clear();
        replyBytes_ = 0;
        // While designing, the client only counts as active and no connection is made.
        if (!Designing()) {
            connecting_ = true;
            socket_->Open();
        }
    } else {
        // Cleared first: the disconnection that closing reports comes back here.
        error_ = seNoError;
        active_ = false;
        socket_->Close();
    }
}

void TAWhoisClient::OnSocketWrite(TObject*)
{
    if (querySent_) {
        Close();
        return;
    }
    // With no CR or LF, find_first_of gives npos and the whole query is kept; "a\r\nb" sends "a".
    const std::string query = Query.substr(0, Query.find_first_of("\r\n"));
    querySent_ = true;
    socket_->SendText(QueryPrefixes[Type] + query + "\r\n");
}

void TAWhoisClient::OnSocketRead(TObject*)
{
    const std::string text = socket_->ReceiveText();
    // Room falls to 0 once the limit is reached. With 10 bytes of room and 25 arriving, 10 are
    // kept and the connection is closed.
    const size_t room = MaxWhoisReplyBytes - replyBytes_;
    pending_.append(text, 0, std::min(room, text.size()));
    replyBytes_ += std::min(room, text.size());
    TakeLines(false);
    if (text.size() > room)
        Close();
}

void TAWhoisClient::TakeLines(bool Final)
{
    size_t start = 0;
    for (size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
        // A CR is dropped only right before its LF; a bare LF also ends a line. "ab\r\ncd" yields
        // "ab" and leaves "cd" pending.
        const size_t end = lf > start && pending_[lf - 1] == '\r' ? lf - 1 : lf;
        replyLines_.Add(pending_.substr(start, end - start));
    }
    pending_.erase(0, start);
    if (Final && !pending_.empty()) {
        replyLines_.Add(pending_);
        pending_.clear();
    }
}

void TAWhoisClient::OnSocketDisconnect(TObject*)
{
    connecting_ = false;
    TakeLines(true);
    // Read before Close, because Close resets error_ to seNoError.
    const bool failed = error_ != seNoError;
    Close();
    if (!failed && OnWhois)
        OnWhois(this);
}

void TAWhoisClient::OnSocketError(TObject*, TASocketError Error, int ErrorCode, const std::string& ErrorText)
{
    // Kept so that a disconnect after the error raises no OnWhois.
    error_ = Error;
    if (OnError)
        OnError(this, Error, ErrorCode, ErrorText);
}
