#pragma once
// TAWhoisClient: one whois query (a single line; the answer runs until the server closes) over
// an owned client socket in the message-driven mode, so that its events arrive on the thread
// that opened it (which must pump its messages).
//
// The query line ends at its first CR or LF, so a query can never send a second line. The
// answer is kept up to MaxWhoisReplyBytes; a server that sends more is cut off there.

#include <cstddef>
#include <string>

#include "net/Aclientsocket.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

enum TAWhoisQueryType {
    wqtDomain,
    wqtHost,
    wqtNetwork,
    wqtPerson,
    wqtName,
    wqtHandle,
    wqtPartial,
    wqtMailbox,
    wqtSummary,
};

constexpr size_t MaxWhoisReplyBytes = 1024 * 1024;

class TAWhoisClient : public TComponent {
public:
    explicit TAWhoisClient(TComponent* Owner);
    ~TAWhoisClient() override;

    // The answer lines of the last query.
    const TStringList& ReplyLines() const { return replyLines_; }

    std::string Address; // used instead of Host when not empty
    std::string Host;
    std::string Query;
    TAWhoisQueryType Type = wqtDomain;
    int Port = 43;
    TNotifyEvent OnWhois;        // the answer is complete
    TASocketErrorEvent OnError;  // the connection failed

    bool Active() const { return active_; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

private:
    void OnSocketRead(TObject* Sender);
    void OnSocketWrite(TObject* Sender);
    void OnSocketDisconnect(TObject* Sender);
    void OnSocketError(TObject* Sender, TASocketError Error, int ErrorCode, const std::string& ErrorText);
    // Moves the complete lines of the text received so far into ReplyLines; with Final also the rest.
    void TakeLines(bool Final);

    TAClientSocket* socket_; // owned as a component
    TStringList replyLines_;
    bool active_ = false;
    bool connecting_ = false;
    bool querySent_ = false;
    TASocketError error_ = seNoError;
    std::string pending_; // received text not yet split into lines
    size_t replyBytes_ = 0;
};
