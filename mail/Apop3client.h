#pragma once
// TAPop3Client: fetches mail from a POP3 server over an owned client socket and stores each
// message as a file. It logs in by USER/PASS, APOP, AUTH PLAIN, AUTH LOGIN or AUTH CRAM-MD5, walks
// the mailbox with STAT, LIST, UIDL, RETR or TOP and DELE, and can run a queued list of receive
// and delete actions. Each operation opens one connection and ends with QUIT; one at a time, and
// none at design time.
//
// USER/PASS, AUTH PLAIN and AUTH LOGIN carry the password in the clear: use them on trusted links
// only. The password is never shown in OnDebug, in clear or encoded. Stored messages are
// unstuffed (a leading "." of a body line removed) and keep their last line break.
//
// A server that ends the connection before the session is over (no QUIT sent yet) is an error,
// as is one whose reply line or message outgrows its limit (MaxMessageSize for a message): the
// client then ends the connection itself. A STAT or LIST reply without its two counts is a
// protocol error ("Invalid reply"), never an empty mailbox or a message passed over. Cancel may be
// called from any thread, also from the client's own events; it removes the temporary file of a
// message under way.

#include <atomic>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mail/Pop3Reader.h"
#include "net/Aclientsocket.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

enum TAPop3ClientAuthMethod { paDefault, paApop, paPlain, paLogin, paCramMd5, paNtlm };

enum TAPop3ClientError {
    peSuccess,
    peGeneralError,
    peFileError,
    peHostNotFound,
    peLoginFailed,
    peHostNotAccepted,
    peInvalidCommand,
    peTransferError,
    peInvalidAuthMethod
};

// Sizes are 64-bit: a mailbox or a message may hold 2 GiB or more.
using TAPop3ClientSizeEvent = std::function<void(TObject* Sender, int Index, int64_t Size)>;
using TAPop3ClientUidlEvent = std::function<void(TObject* Sender, int Index, const std::string& Uid, bool& Handled)>;
using TAPop3ClientProgressEvent =
    std::function<void(TObject* Sender, int Message, int MaxMessages, int Percent, int PercentAll)>;
using TAPop3ClientErrorEvent =
    std::function<void(TObject* Sender, TAPop3ClientError Error, const std::string& ErrorText)>;
using TAPop3ClientDebugEvent =
    std::function<void(TObject* Sender, const std::string& Direction, const std::string& Data)>;
using TAPop3ClientDigestEvent = std::function<void(TObject* Sender, const std::string& TimeStamp,
                                                   const std::string& Password, std::string& Digest)>;

class TAPop3Client : public TComponent {
public:
    explicit TAPop3Client(TComponent* Owner);
    ~TAPop3Client() override;

    bool Connected() const { return connected_; }
    int SocketId() const { return socket_->Handle(); }
    const std::string& RemoteHost() const { return remoteHost_; }
    const std::string& RemoteAddress() const { return remoteAddress_; }
    const std::string& LocalAddress() const { return localAddress_; }
    TAPop3ClientError ErrorCode() const;
    std::string ErrorText() const;
    TStringList& UidlList() { return uidlList_; }
    TStringList& FileList() { return fileList_; }

    std::string Address; // used instead of Host when not empty
    std::string Host;
    int Port = 110;
    TAPop3ClientAuthMethod AuthMethod = paDefault;
    TARunningMode Mode = rmThreadBlocking;
    std::string UserName;
    std::string Password;
    std::string TempDirectory; // the program's folder at first
    std::string DataDirectory; // the program's folder at first
    std::string FileExtension = "in";
    bool DeleteMode = true;
    bool UidlMode = false;
    bool StopOnError = false;
    int MaxMessageSize = 0;    // 0 or less: no limit; also ends a message that grows past it
    int LoginTimeout = 60000;  // ms that Login waits for the connection to end

    TNotifyEvent OnConnect, OnConnecting, OnDisconnect;
    TAPop3ClientSizeEvent OnStat; // (count, total size)
    TAPop3ClientSizeEvent OnList;
    TAPop3ClientUidlEvent OnUidl;
    TAPop3ClientSizeEvent OnSuccess;
    TAPop3ClientProgressEvent OnProgress;
    TAPop3ClientErrorEvent OnError;
    TAPop3ClientDebugEvent OnDebug;
    TAPop3ClientDigestEvent OnGetMd5Digest;     // APOP; the standard digest when not assigned
    TAPop3ClientDigestEvent OnGetCramMd5Digest; // CRAM-MD5 (hexadecimal); the standard one when not assigned

    // Logs in and out; waits until the connection has ended. True when all went well.
    bool Login();
    void GetMessages();
    // The header and the first Lines lines of the body of every message.
    void GetHeaders(int Lines);
    void GetSingleMessage(int Number);
    void GetSingleMessage(const std::string& Uid);
    void DeleteSingleMessage(int Number);
    void DeleteSingleMessage(const std::string& Uid);
    void AddReceiveAction(int Number);
    void AddReceiveAction(const std::string& Uid);
    void AddDeleteAction(int Number);
    void AddDeleteAction(const std::string& Uid);
    void ClearActionList() { actions_.clear(); }
    void ProcessActionList();
    void Cancel();

    // Folder + "/" + whole days of today + thread number + n (from 100) + "." + Extension; the file
    // is created (never an existing one) and left open in File.
    static std::string CreateFileName(const std::string& Folder, const std::string& Extension,
                                      std::FILE** File = nullptr);

private:
    enum TActionCode : uint8_t { acDeleteByNumber, acDeleteByUid, acReceiveByNumber, acReceiveByUid };
    struct TAction {
        std::string Text; // number, or unique id until the UIDL list gives its number
        TActionCode Code;
        std::string Uid;
    };

    // An operation does nothing at design time or while a connection is open.
    bool Busy() const;
    bool Start(uint8_t NewOperation);
    void DoError(TAPop3ClientError Code, const std::string& Text);
    // Queues a command line; OnDebug shows Shown in its place when given (a secret masked).
    void Send(const std::string& Command, const std::string& Shown = {});
    // Sends the queued command lines, with the session not held.
    void SendCommands(const std::string& Text);
    // Closes the socket (with the session not held) and, when the session was cancelled, ends it.
    void CloseConnection();
    void Quit();
    void Refuse(TAPop3ClientError Code, const std::string& Text);
    // Ends a session that cannot go on in step with the server: the error, QUIT, and the
    // connection closed once the event lets go of the session.
    void Abort(TAPop3ClientError Code, const std::string& Text);
    bool Running() const { return connected_ && !cancelled_ && !closeRequested_; }
    void DispatchCommand();
    void HandleReceived();
    void HandleReply(const std::string& Reply);
    void Authenticate(bool Ok, const std::string& Argument);
    void LoggedIn();
    void Continue();
    void NextMessage();
    void RequestMessage();
    void ReadUidList(const std::string& Reply);
    // One step of a message arriving; false when it needs more bytes.
    bool ReceiveFileData();
    void MessageDone();
    void MessageFailed(const std::string& StatusLine);
    bool StoreMessage();
    void CloseTempFile();
    void Progress(int Percent);
    bool WalkByUid() const { return UidlMode && Operation == 1; }

    // The session: the walk's state below is the socket events' and Cancel's, one at a time. It
    // is held for the replies' handling only, never while the socket is called.
    class TSessionLock {
    public:
        explicit TSessionLock(TAPop3Client& Client)
            : client_(Client), lock_(Client.lock_), previous_(Client.sessionOwner_.exchange(std::this_thread::get_id()))
        {
        }
        ~TSessionLock() { client_.sessionOwner_ = previous_; }

    private:
        TAPop3Client& client_;
        std::lock_guard<std::recursive_mutex> lock_;
        std::thread::id previous_;
    };

    TAClientSocket* socket_; // owned as a component
    std::recursive_mutex lock_;
    std::atomic<std::thread::id> sessionOwner_; // the thread that holds the session
    std::atomic<bool> connected_{false};
    std::atomic<bool> cancelled_{false}; // Cancel has ended this session
    std::string remoteHost_, remoteAddress_, localAddress_;
    mutable std::mutex errorLock_;
    TAPop3ClientError errorCode_ = peSuccess;
    std::string errorText_;
    TStringList uidlList_;
    TStringList fileList_;
    std::vector<TAction> actions_;

    bool StatusSeen = false;
    int MessageCount = 0;
    int MessageIndex = 0;
    std::FILE* FileHandle = nullptr;
    int64_t MessageSize = 0;
    int AuthStep = 0;
    int HeaderLines = -1;
    int64_t BytesReceived = 0;
    int64_t TotalSize = 0;
    int ActionIndex = 0;
    std::string CurrentUid;
    std::string ApopTimeStamp;
    std::string TempFileName;
    uint8_t State = 0;
    uint8_t Operation = 0;

    TPop3Reader reader_;       // what the server sent and the client has not handled yet
    std::string outbox_;       // command lines to send once the session is let go
    std::atomic<bool> closeRequested_{false}; // the connection is to end once the session is let go
    int64_t fileSize_ = 0;     // bytes written to the temporary file
};
