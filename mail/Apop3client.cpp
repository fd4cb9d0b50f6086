#include "Apop3client.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

#include <nettle/hmac.h>
#include <nettle/md5.h>

#include "base/Paths.h"
#include "mail/MessageText.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"

namespace {

constexpr const char* CrLf = "\r\n";
constexpr int ChunkSize = 2048;
const std::string Masked = "*****";

bool StartsWithNoCase(const std::string& Text, const std::string& Prefix)
{
    return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

// Base64 as one line: without the line breaks the encoder puts in.
std::string Base64Line(const std::string& Text)
{
    return RemoveChars(EncodeBase64String(Text, static_cast<int>(Text.size())), CrLf);
}

std::string Hex(const uint8_t* Bytes, size_t Count)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < Count; ++i) {
        text += Digits[Bytes[i] >> 4];
        text += Digits[Bytes[i] & 15];
    }
    return text;
}

// The APOP digest: MD5 of the time stamp and the password, in hexadecimal.
std::string ApopDigest(const std::string& TimeStamp, const std::string& Password)
{
    md5_ctx md5;
    md5_init(&md5);
    const std::string text = TimeStamp + Password;
    md5_update(&md5, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    return Hex(digest, sizeof digest);
}

// The CRAM-MD5 digest: HMAC-MD5 of the challenge keyed with the password, in hexadecimal.
std::string CramMd5Digest(const std::string& Challenge, const std::string& Password)
{
    hmac_md5_ctx hmac;
    hmac_md5_set_key(&hmac, Password.size(), reinterpret_cast<const uint8_t*>(Password.data()));
    hmac_md5_update(&hmac, Challenge.size(), reinterpret_cast<const uint8_t*>(Challenge.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    hmac_md5_digest(&hmac, sizeof digest, digest);
    return Hex(digest, sizeof digest);
}

bool HasLineBreak(const std::string& Text) { return Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// A header line that starts the Message-Id field (its name exactly, then blanks and ":").
bool IsMessageIdLine(const std::string& Line)
{
    if (!StartsWithNoCase(Line, "Message-Id"))
        return false;
    const size_t colon = Line.find_first_not_of(" \t", 10);
    return colon != std::string::npos && Line[colon] == ':';
}

// A number of the wire: decimal digits only, within the range of T.
template <typename T>
bool ReadNumber(const std::string& Word, T& Value)
{
    if (Word.empty() || !std::isdigit(static_cast<unsigned char>(Word[0])))
        return false;
    const auto [end, error] = std::from_chars(Word.data(), Word.data() + Word.size(), Value);
    return error == std::errc() && end == Word.data() + Word.size();
}

// The two numbers a listing begins with: message count and mailbox size (STAT), or message number
// and size (LIST n); more may follow them. False when the reply holds no such pair.
bool ReadListing(const std::string& Argument, int& First, int64_t& Second)
{
    std::istringstream words(Argument);
    std::string first, second;
    return words >> first >> second && ReadNumber(first, First) && ReadNumber(second, Second);
}

int Percent(int64_t Part, int64_t Whole)
{
    return Whole <= 0 ? 100 : static_cast<int>(std::min<int64_t>(100, Part * 100 / Whole));
}

} // namespace

TAPop3Client::TAPop3Client(TComponent* Owner) : TComponent(Owner), socket_(new TAClientSocket(this))
{
    const std::string folder = ProgramFolder();
    TempDirectory = folder;
    DataDirectory = folder;
    socket_->Port = Port;
    socket_->OnConnect = [this](TObject*) {
        if (OnConnect)
            OnConnect(this);
        std::string host = socket_->RemoteHost(), address = socket_->RemoteAddress(), local = socket_->LocalAddress();
        TSessionLock lock(*this);
        AuthStep = 0;
        remoteHost_ = std::move(host);
        remoteAddress_ = std::move(address);
        localAddress_ = std::move(local);
        connected_ = true;
        State = 1;
    };
    socket_->OnConnecting = [this](TObject*) {
        if (OnConnecting)
            OnConnecting(this);
    };
    socket_->OnRead = [this](TObject*) { DispatchCommand(); };
    // Fired with the socket's lock held, also by Cancel's close on the caller's thread; Cancel
    // cleans up itself, after the socket's lock is free again.
    socket_->OnDisconnect = [this](TObject*) {
        if (!cancelled_) {
            TSessionLock lock(*this);
            // Before QUIT the session was not over: whatever the server meant, it is an error.
            if (State != 12)
                DoError(State == 10 ? peTransferError : peGeneralError, "Connection closed by server");
            CloseTempFile(); // a message cut off by the server is not kept
            reader_.Clear();
            Operation = 0;
        }
        connected_ = false;
        if (OnDisconnect)
            OnDisconnect(this);
    };
    socket_->OnError = [this](TObject*, TASocketError, int, const std::string& Text) {
        if (cancelled_)
            return;
        DoError(peGeneralError, Text);
        connected_ = false;
    };
}

TAPop3Client::~TAPop3Client()
{
    cancelled_ = true;
    delete socket_; // waits for its worker thread: no event of it comes after this
    CloseTempFile();
}

TAPop3ClientError TAPop3Client::ErrorCode() const
{
    std::lock_guard lock(errorLock_);
    return errorCode_;
}

std::string TAPop3Client::ErrorText() const
{
    std::lock_guard lock(errorLock_);
    return errorText_;
}

// --- operations ---

bool TAPop3Client::Busy() const { return Designing() || socket_->Active(); }

bool TAPop3Client::Start(uint8_t NewOperation)
{
    if (Busy())
        return false;
    // A line break would end the command early and send the rest as commands of its own.
    if (HasLineBreak(UserName) || HasLineBreak(Password) || HasLineBreak(CurrentUid)) {
        DoError(peInvalidCommand, "Invalid Command");
        return false;
    }
    {
        TSessionLock lock(*this);
        State = 0;
        Operation = NewOperation;
        reader_.Clear();
        outbox_.clear();
        closeRequested_ = false;
        cancelled_ = false;
    }
    {
        std::lock_guard lock(errorLock_);
        errorCode_ = peSuccess;
        errorText_.clear();
    }
    socket_->Host = Host;
    socket_->Address = Address;
    socket_->Port = Port;
    socket_->Mode = Mode;
    connected_ = true;
    socket_->Open();
    return true;
}

bool TAPop3Client::Login()
{
    if (Busy())
        return false;
    CurrentUid.clear();
    if (!Start(5))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LoginTimeout);
    while (connected_) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Cancel();
            DoError(peGeneralError, "Timeout");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ErrorCode() == peSuccess;
}

void TAPop3Client::GetMessages() { GetHeaders(-1); }

void TAPop3Client::GetHeaders(int Lines)
{
    if (Busy())
        return;
    HeaderLines = Lines < 0 ? -1 : Lines;
    CurrentUid.clear();
    Start(1);
}

void TAPop3Client::GetSingleMessage(int Number)
{
    if (Busy())
        return;
    HeaderLines = -1;
    MessageIndex = Number;
    CurrentUid.clear();
    Start(2);
}

void TAPop3Client::GetSingleMessage(const std::string& Uid)
{
    if (Busy())
        return;
    HeaderLines = -1;
    MessageIndex = 0;
    CurrentUid = Uid;
    Start(2);
}

void TAPop3Client::DeleteSingleMessage(int Number)
{
    if (Busy())
        return;
    MessageIndex = Number;
    CurrentUid.clear();
    Start(3);
}

void TAPop3Client::DeleteSingleMessage(const std::string& Uid)
{
    if (Busy())
        return;
    MessageIndex = 0;
    CurrentUid = Uid;
    Start(3);
}

void TAPop3Client::AddReceiveAction(int Number) { actions_.push_back({std::to_string(Number), acReceiveByNumber, {}}); }
void TAPop3Client::AddReceiveAction(const std::string& Uid) { actions_.push_back({Uid, acReceiveByUid, Uid}); }
void TAPop3Client::AddDeleteAction(int Number) { actions_.push_back({std::to_string(Number), acDeleteByNumber, {}}); }
void TAPop3Client::AddDeleteAction(const std::string& Uid) { actions_.push_back({Uid, acDeleteByUid, Uid}); }

void TAPop3Client::ProcessActionList()
{
    if (Busy() || actions_.empty())
        return;
    for (const TAction& action : actions_)
        if (HasLineBreak(action.Text)) {
            DoError(peInvalidCommand, "Invalid Command");
            return;
        }
    CurrentUid.clear();
    HeaderLines = -1;
    Start(4);
}

void TAPop3Client::Cancel()
{
    if (!socket_->Active() && !connected_)
        return;
    cancelled_ = true;
    // In one of the client's own events the connection ends once the event has let go of the
    // session.
    if (sessionOwner_ == std::this_thread::get_id()) {
        closeRequested_ = true;
        return;
    }
    CloseConnection();
}

void TAPop3Client::CloseConnection()
{
    // The socket first, with the session not held (the socket's events take it under the
    // socket's lock); a cancelled session's files go once an event under way has left.
    socket_->Close();
    if (!cancelled_)
        return; // OnDisconnect has ended the session
    TSessionLock lock(*this);
    CloseTempFile();
    reader_.Clear();
    State = 0;
    Operation = 0;
    connected_ = false;
}

std::string TAPop3Client::CreateFileName(const std::string& Folder, const std::string& Extension, std::FILE** File)
{
    std::string folder = Folder;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::string extension = Extension;
    extension.erase(0, extension.find_first_not_of('.'));
    if (extension.empty())
        extension = "in";
    const std::string stem = folder + "/" + std::to_string(static_cast<int64_t>(std::floor(static_cast<double>(Now())))) +
                             std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000);
    for (int n = 100; n < 100000; ++n) {
        const std::string path = stem + std::to_string(n) + "." + extension;
        // "x": a new file, never one that is there already or a link someone placed.
        if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
            if (File)
                *File = file;
            else
                std::fclose(file);
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

// --- replies and commands ---

void TAPop3Client::DoError(TAPop3ClientError Code, const std::string& Text)
{
    {
        std::lock_guard lock(errorLock_);
        errorCode_ = Code;
        errorText_ = Text;
    }
    if (OnError)
        OnError(this, Code, Text);
}

void TAPop3Client::Send(const std::string& Command, const std::string& Shown)
{
    if (!Running())
        return;
    if (OnDebug)
        OnDebug(this, "<--", Shown.empty() ? Command : Shown);
    outbox_ += Command + CrLf;
}

void TAPop3Client::SendCommands(const std::string& Text)
{
    for (size_t sent = 0; sent < Text.size() && !cancelled_;) {
        const int n = socket_->SendBuf(Text.data() + sent, static_cast<int>(Text.size() - sent));
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void TAPop3Client::Quit()
{
    State = 12;
    Send("QUIT");
}

void TAPop3Client::Refuse(TAPop3ClientError Code, const std::string& Text)
{
    DoError(Code, Text);
    Quit();
}

void TAPop3Client::Abort(TAPop3ClientError Code, const std::string& Text)
{
    DoError(Code, Text);
    CloseTempFile();
    reader_.Clear();
    Quit(); // a server still in step ends the session and keeps the deletions made
    closeRequested_ = true;
}

// Reads in chunks and handles each before the next, so that what is held stays within the
// reader's limits however fast the server sends. The socket is read, written and closed with
// the session not held: the socket's events take the session under the socket's lock, so the
// two are never taken the other way round.
void TAPop3Client::DispatchCommand()
{
    char buffer[ChunkSize];
    size_t received = 0;
    for (;;) {
        std::string commands;
        bool close;
        {
            TSessionLock lock(*this);
            reader_.Add(buffer, received);
            HandleReceived();
            commands = std::exchange(outbox_, {});
            close = closeRequested_.exchange(false);
        }
        SendCommands(commands);
        if (close)
            return CloseConnection();
        if (!Running())
            return;
        const int n = socket_->ReceiveBuf(buffer, sizeof buffer);
        if (n <= 0)
            return;
        received = static_cast<size_t>(n);
    }
}

void TAPop3Client::HandleReceived()
{
    while (Running()) {
        if (State == 10) {
            if (!ReceiveFileData())
                return;
            continue;
        }
        std::string reply;
        // The unique-id list runs to its "." line; every other reply is one line.
        const TPop3Reader::TResult read = State == 8 ? reader_.List(reply) : reader_.Line(reply);
        if (read == TPop3Reader::rrMore)
            return;
        if (read == TPop3Reader::rrTooLong)
            return Abort(peGeneralError, "Reply too long");
        if (OnDebug)
            OnDebug(this, "-->", reply.substr(0, reply.size() - 2));
        HandleReply(reply);
    }
}

void TAPop3Client::HandleReply(const std::string& Reply)
{
    const std::string line = Reply.substr(0, Reply.find(CrLf));
    bool ok = StartsWithNoCase(line, "+OK");
    std::string argument;
    const std::string trimmed = Trim(State == 8 ? Reply : line);
    // The first word ends at a blank (or, in the unique-id list, at the end of the first line).
    const size_t blank = trimmed.find_first_of(State == 8 ? " \r" : " ");
    if (blank != std::string::npos) {
        argument = TrimLeft(trimmed.substr(blank + 1));
        ok = ok || trimmed[0] == '+';
    }
    switch (State) {
    case 1: Authenticate(ok, argument); return;
    case 3:
        if (!ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        if (!ReadListing(argument, MessageCount, TotalSize))
            return Refuse(peGeneralError, "Invalid reply");
        BytesReceived = 0;
        if (OnStat)
            OnStat(this, MessageCount, TotalSize);
        if (MessageCount > 0 && TotalSize > 0) {
            MessageIndex = 0;
            State = UidlMode ? 7 : 4;
            return Continue();
        }
        return Quit();
    case 4: { // UIDL of one message
        if (!ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        CurrentUid = Trim(argument.substr(argument.rfind(' ') == std::string::npos ? 0 : argument.rfind(' ') + 1));
        bool handled = true;
        if (OnUidl)
            OnUidl(this, MessageIndex, CurrentUid, handled);
        else
            handled = uidlList_.IndexOf(CurrentUid) < 0;
        if (!handled) {
            State = 7;
            return Continue();
        }
        Send("LIST " + std::to_string(MessageIndex));
        State = 5;
        return;
    }
    case 5: {
        if (!ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        int number;
        if (!ReadListing(argument, number, MessageSize))
            return Refuse(peGeneralError, "Invalid reply");
        if (OnList)
            OnList(this, MessageIndex, MessageSize);
        if (MessageSize < 1 || (MaxMessageSize > 0 && MessageSize > MaxMessageSize))
            return NextMessage();
        if (TotalSize < 1) {
            TotalSize = MessageSize;
            BytesReceived = 0;
        }
        return RequestMessage();
    }
    case 8:
        if (!ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        return ReadUidList(argument);
    case 9:
        if (!ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        if (Operation == 3)
            return Quit();
        return NextMessage();
    case 12:
        // The session is over; the client does not wait for the server to close (nor read what a
        // server might still send).
        closeRequested_ = true;
        return;
    default: return;
    }
}

void TAPop3Client::Authenticate(bool Ok, const std::string& Argument)
{
    const int step = AuthStep++;
    if (step == 0) {
        if (!Ok)
            return Refuse(peInvalidCommand, "Invalid Command");
        const size_t last = Argument.rfind(' ');
        ApopTimeStamp = last == std::string::npos ? Argument : Argument.substr(last + 1);
    }
    auto loginFailed = [this](const char* Why) { Refuse(peLoginFailed, std::string("Login failed; ") + Why); };
    auto digest = [this](const TAPop3ClientDigestEvent& Handler, const std::string& TimeStamp, bool Cram) {
        std::string result = Cram ? CramMd5Digest(TimeStamp, Password) : ApopDigest(TimeStamp, Password);
        if (Handler)
            Handler(this, TimeStamp, Password, result);
        return result;
    };
    switch (AuthMethod) {
    case paDefault:
        if (step == 0)
            return Send("USER " + UserName);
        if (step == 1)
            return Ok ? Send("PASS " + Password, "PASS " + Masked) : loginFailed("Invalid Username");
        return Ok ? LoggedIn() : loginFailed("Invalid Password");
    case paApop:
        if (step == 0) {
            // Without the server's time stamp there is nothing to prove the password with.
            if (ApopTimeStamp.size() < 2 || ApopTimeStamp.front() != '<' || ApopTimeStamp.back() != '>')
                return Refuse(peInvalidAuthMethod, "Invalid authentication method");
            return Send("APOP " + UserName + " " + digest(OnGetMd5Digest, ApopTimeStamp, false));
        }
        return Ok ? LoggedIn() : loginFailed("Invalid Login Data");
    case paPlain:
        if (step == 0)
            return Send("AUTH PLAIN " + Base64Line(UserName + '\0' + UserName + '\0' + Password),
                        "AUTH PLAIN " + Masked);
        return Ok ? LoggedIn() : loginFailed("Invalid Login Data");
    case paLogin:
        if (step == 0)
            return Send("AUTH LOGIN");
        if (step == 1)
            return Ok ? Send(Base64Line(UserName)) : Refuse(peInvalidAuthMethod, "Invalid authentication method");
        if (step == 2)
            return Ok ? Send(Base64Line(Password), Masked) : loginFailed("Invalid Login Data");
        return Ok ? LoggedIn() : loginFailed("Invalid Login Data");
    case paCramMd5:
        if (step == 0)
            return Send("AUTH CRAM-MD5");
        if (step == 1) {
            if (!Ok)
                return Refuse(peInvalidAuthMethod, "Invalid authentication method");
            const std::string challenge = DecodeBase64String(Argument);
            return Send(Base64Line(UserName + " " + digest(OnGetCramMd5Digest, challenge, true)));
        }
        return Ok ? LoggedIn() : loginFailed("Invalid Login Data");
    case paNtlm: return Refuse(peInvalidAuthMethod, "Invalid authentication method");
    }
}

void TAPop3Client::LoggedIn()
{
    State = 2;
    MessageCount = 0;
    switch (Operation) {
    case 1:
        Send("STAT");
        State = 3;
        return;
    case 2:
    case 3:
        MessageCount = 1;
        if (!CurrentUid.empty()) {
            Send("UIDL");
            State = 8;
        } else if (MessageIndex > 0) {
            State = Operation == 2 ? 5 : 9;
            Send((Operation == 2 ? "LIST " : "DELE ") + std::to_string(MessageIndex));
        } else {
            Quit();
        }
        return;
    case 4:
        ActionIndex = 0;
        MessageCount = static_cast<int>(actions_.size());
        if (std::any_of(actions_.begin(), actions_.end(), [](const TAction& A) { return A.Code & 1; })) {
            Send("UIDL");
            State = 8;
            return;
        }
        State = 13;
        return Continue();
    default: return Quit();
    }
}

// The steps that need no reply: the next message of the walk, the next action, or the end.
void TAPop3Client::Continue()
{
    if (State == 4 && !WalkByUid()) {
        if (MessageIndex >= MessageCount)
            return Quit();
        ++MessageIndex;
        State = 5;
        return Send("LIST " + std::to_string(MessageIndex));
    }
    if (State == 7) {
        if (MessageIndex >= MessageCount)
            return Quit();
        ++MessageIndex;
        State = 4;
        return Send("UIDL " + std::to_string(MessageIndex));
    }
    if (State == 13) {
        const int number = ActionIndex < static_cast<int>(actions_.size())
                               ? StrToIntDef(Trim(actions_[static_cast<size_t>(ActionIndex)].Text), 0)
                               : 0;
        if (number < 1) {
            actions_.clear();
            return Quit();
        }
        const TAction& action = actions_[static_cast<size_t>(ActionIndex++)];
        MessageIndex = number;
        if (action.Code & 2) {
            CurrentUid = action.Uid;
            State = 5;
            return Send("LIST " + std::to_string(number));
        }
        State = 9;
        return Send("DELE " + std::to_string(number));
    }
}

void TAPop3Client::NextMessage()
{
    if (Operation == 4)
        State = 13;
    else if (Operation != 1)
        return Quit();
    else
        State = UidlMode ? 7 : 4;
    Continue();
}

void TAPop3Client::RequestMessage()
{
    if (!Running())
        return; // cancelled by an event handler: no file for a message that never comes
    CloseTempFile();
    TempFileName = CreateFileName(TempDirectory, "tmp", &FileHandle);
    if (TempFileName.empty())
        return Refuse(peFileError, "Cannot create temp file");
    StatusSeen = false;
    fileSize_ = 0;
    State = 10;
    Send(HeaderLines >= 0 ? "TOP " + std::to_string(MessageIndex) + " " + std::to_string(HeaderLines)
                          : "RETR " + std::to_string(MessageIndex));
}

void TAPop3Client::ReadUidList(const std::string& Reply)
{
    TStringList lines;
    lines.SetText(Reply);
    auto numberOf = [&lines](const std::string& Uid) {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string line = Trim(lines.Strings(i));
            const size_t blank = line.find(' ');
            if (blank != std::string::npos && SameText(Trim(line.substr(blank + 1)), Uid))
                return std::max(0, StrToIntDef(line.substr(0, blank), 0));
        }
        return 0;
    };
    if (Operation == 4) {
        for (TAction& action : actions_)
            if (action.Code & 1)
                action.Text = std::to_string(numberOf(action.Uid));
        State = 13;
        return Continue();
    }
    MessageIndex = numberOf(CurrentUid);
    State = Operation == 2 ? 5 : 9;
    Send((Operation == 2 ? "LIST " : "DELE ") + std::to_string(MessageIndex));
}

// --- message download ---

bool TAPop3Client::ReceiveFileData()
{
    if (!StatusSeen) {
        std::string status;
        const TPop3Reader::TResult read = reader_.Line(status);
        if (read == TPop3Reader::rrMore)
            return false;
        if (read == TPop3Reader::rrTooLong) {
            Abort(peGeneralError, "Reply too long");
            return false;
        }
        status.resize(status.size() - 2);
        if (OnDebug)
            OnDebug(this, "-->", status);
        if (status.empty() || status[0] != '+') {
            MessageFailed(status);
            return true;
        }
        StatusSeen = true;
        reader_.StartText();
    }
    // A message ends at its "." line only, never when the size LIST gave is reached: that count
    // need not match what the server sends (line ends, stuffing, a changed mailbox), and a
    // message ended early would leave its rest to be read as the replies to the next commands,
    // the session out of step from then on. MaxMessageSize bounds what a message may grow to.
    std::string text;
    const TPop3Reader::TResult read = reader_.Text(text);
    if (!text.empty()) {
        const auto size = static_cast<int64_t>(text.size());
        if (MaxMessageSize > 0 && fileSize_ + size > MaxMessageSize) {
            Abort(peTransferError, "Message larger than MaxMessageSize");
            return false;
        }
        if (std::fwrite(text.data(), 1, text.size(), FileHandle) != text.size()) {
            Abort(peFileError, "Cannot write temp file");
            return false;
        }
        fileSize_ += size;
        BytesReceived += size;
    }
    if (read == TPop3Reader::rrDone) {
        MessageDone();
        return true;
    }
    Progress(Percent(fileSize_, MessageSize));
    return false;
}

void TAPop3Client::Progress(int PercentDone)
{
    if (OnProgress)
        OnProgress(this, MessageIndex, MessageCount, PercentDone, Percent(BytesReceived, TotalSize));
}

void TAPop3Client::MessageFailed(const std::string& StatusLine)
{
    if (StartsWithNoCase(StatusLine, "-ERR "))
        DoError(peTransferError, StatusLine.substr(5));
    else
        DoError(peGeneralError, "General Error");
    CloseTempFile();
    if (StopOnError)
        return Quit();
    NextMessage();
}

void TAPop3Client::MessageDone()
{
    Progress(100);
    if (!Running())
        return; // cancelled meanwhile
    if (!StoreMessage()) {
        CloseTempFile();
        return Refuse(peFileError, "Cannot create message file");
    }
    CloseTempFile();
    State = 11;
    if (OnSuccess)
        OnSuccess(this, MessageIndex, MessageSize);
    MessageSize = 0;
    // The step after a stored message.
    if (Operation == 4) {
        State = 13;
        return Continue();
    }
    if (Operation == 2)
        return Quit();
    if (HeaderLines < 0 && DeleteMode) {
        State = 9;
        return Send("DELE " + std::to_string(MessageIndex));
    }
    if (UidlMode && !CurrentUid.empty())
        uidlList_.Add(CurrentUid);
    NextMessage();
}

// Copies the temporary file into a new message file, with the Message-Id rule in its header.
// The header block goes over line by line in pieces of at most ChunkSize - 1 bytes (the rules
// look at a line's first piece), so that no line of any length is held whole; the rest is copied
// in chunks.
bool TAPop3Client::StoreMessage()
{
    std::fflush(FileHandle);
    std::FILE* target = nullptr;
    const std::string path = CreateFileName(DataDirectory, FileExtension, &target);
    if (path.empty())
        return false;
    std::FILE* source = std::fopen(TempFileName.c_str(), "rb");
    bool good = source != nullptr;
    const auto write = [&](const std::string& Text) {
        good = good && std::fwrite(Text.data(), 1, Text.size(), target) == Text.size();
    };
    const auto readPiece = [&](std::string& Piece) {
        Piece.clear();
        for (int c; Piece.size() < ChunkSize - 1 && (c = std::getc(source)) != EOF;) {
            Piece += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        return !Piece.empty();
    };
    std::string piece;
    bool inHeader = !CurrentUid.empty();
    bool replaced = false;
    bool dropping = false;  // the replaced field, its continuation lines too
    bool lineStart = true;  // the piece begins a line
    while (good && inHeader && readPiece(piece)) {
        const bool first = std::exchange(lineStart, piece.back() == '\n');
        if (!first) {
            if (!dropping)
                write(piece);
            continue;
        }
        if (dropping && (piece[0] == ' ' || piece[0] == '\t'))
            continue;
        dropping = false;
        if (piece == "\r\n" || piece == "\n") {
            if (!replaced)
                write("Message-Id: " + CurrentUid + CrLf);
            write(piece);
            inHeader = false;
        } else if (!replaced && IsMessageIdLine(piece)) {
            write("Message-Id: " + CurrentUid + CrLf);
            replaced = dropping = true;
        } else {
            write(piece);
        }
    }
    char buffer[ChunkSize];
    for (size_t n; good && (n = std::fread(buffer, 1, sizeof buffer, source)) > 0;)
        good = std::fwrite(buffer, 1, n, target) == n;
    good = good && !std::ferror(source);
    if (source)
        std::fclose(source);
    good = std::fclose(target) == 0 && good;
    if (!good) {
        std::error_code error;
        std::filesystem::remove(path, error);
        return false;
    }
    fileList_.Add(path);
    return true;
}

void TAPop3Client::CloseTempFile()
{
    if (FileHandle)
        std::fclose(std::exchange(FileHandle, nullptr));
    if (!TempFileName.empty()) {
        std::error_code error;
        std::filesystem::remove(TempFileName, error);
        TempFileName.clear();
    }
}
