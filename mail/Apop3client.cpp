#include "Apop3client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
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
// A reply line longer than this, or a unique-id list larger than the second, is not POP3.
constexpr size_t MaxReplyLine = 64 * 1024;
constexpr size_t MaxReplyList = 16 * 1024 * 1024;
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
        AuthStep = 0;
        remoteHost_ = socket_->RemoteHost();
        remoteAddress_ = socket_->RemoteAddress();
        localAddress_ = socket_->LocalAddress();
        connected_ = true;
        State = 1;
    };
    socket_->OnConnecting = [this](TObject*) {
        if (OnConnecting)
            OnConnecting(this);
    };
    socket_->OnRead = [this](TObject*) { DispatchCommand(); };
    socket_->OnDisconnect = [this](TObject*) {
        CloseTempFile(); // a message cut off by the server is not kept
        Operation = 0;
        connected_ = false;
        if (OnDisconnect)
            OnDisconnect(this);
    };
    socket_->OnError = [this](TObject*, TASocketError, int, const std::string& Text) {
        DoError(peGeneralError, Text);
        connected_ = false;
    };
}

TAPop3Client::~TAPop3Client()
{
    socket_->Close();
    CloseTempFile();
}

// --- operations ---

bool TAPop3Client::Start(uint8_t NewOperation)
{
    if (socket_->Active())
        return false;
    // A line break would end the command early and send the rest as commands of its own.
    if (HasLineBreak(UserName) || HasLineBreak(Password) || HasLineBreak(CurrentUid)) {
        DoError(peInvalidCommand, "Invalid Command");
        return false;
    }
    State = 0;
    Operation = NewOperation;
    errorCode_ = peSuccess;
    errorText_.clear();
    received_.clear();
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
    errorCode_ = peSuccess;
    errorText_.clear();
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
    return errorCode_ == peSuccess;
}

void TAPop3Client::GetMessages() { GetHeaders(-1); }

void TAPop3Client::GetHeaders(int Lines)
{
    if (socket_->Active())
        return;
    HeaderLines = Lines < 0 ? -1 : Lines;
    CurrentUid.clear();
    Start(1);
}

void TAPop3Client::GetSingleMessage(int Number)
{
    if (socket_->Active())
        return;
    HeaderLines = -1;
    MessageIndex = Number;
    CurrentUid.clear();
    Start(2);
}

void TAPop3Client::GetSingleMessage(const std::string& Uid)
{
    if (socket_->Active())
        return;
    HeaderLines = -1;
    MessageIndex = 0;
    CurrentUid = Uid;
    Start(2);
}

void TAPop3Client::DeleteSingleMessage(int Number)
{
    if (socket_->Active())
        return;
    MessageIndex = Number;
    CurrentUid.clear();
    Start(3);
}

void TAPop3Client::DeleteSingleMessage(const std::string& Uid)
{
    if (socket_->Active())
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
    if (socket_->Active() || actions_.empty())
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
    if (!socket_->Active())
        return;
    CloseTempFile();
    socket_->Close();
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
    errorCode_ = Code;
    errorText_ = Text;
    if (OnError)
        OnError(this, Code, Text);
}

void TAPop3Client::Send(const std::string& Command, const std::string& Shown)
{
    if (!connected_)
        return;
    if (OnDebug)
        OnDebug(this, "<--", Shown.empty() ? Command : Shown);
    const std::string text = Command + CrLf;
    for (size_t sent = 0; sent < text.size();) {
        const int n = socket_->SendBuf(text.data() + sent, static_cast<int>(text.size() - sent));
        if (n < 0)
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

void TAPop3Client::DispatchCommand()
{
    char buffer[ChunkSize];
    if (State == 10) {
        ReceiveFileData();
        if (State == 10)
            return;
    }
    for (int n; (n = socket_->ReceiveBuf(buffer, sizeof buffer)) > 0;)
        received_.append(buffer, static_cast<size_t>(n));
    while (State != 10 && connected_) {
        const size_t lineEnd = received_.find(CrLf);
        if (lineEnd == std::string::npos) {
            if (received_.size() > MaxReplyLine) {
                received_.clear();
                Refuse(peGeneralError, "Reply too long");
            }
            return;
        }
        size_t end = lineEnd + 2;
        // The unique-id list runs to its "." line; a refusal is one line.
        if (State == 8 && !received_.empty() && received_[0] != '-') {
            const size_t dot = received_.compare(end, 3, ".\r\n") == 0 ? end - 2 : received_.find("\r\n.\r\n", lineEnd);
            if (dot == std::string::npos) {
                if (received_.size() > MaxReplyList) {
                    received_.clear();
                    Refuse(peGeneralError, "Reply too long");
                }
                return;
            }
            end = dot + 5;
        }
        const std::string reply = received_.substr(0, end);
        received_.erase(0, end);
        if (OnDebug)
            OnDebug(this, "-->", reply.substr(0, reply.size() - 2));
        HandleReply(reply);
        if (State == 10 && !received_.empty())
            ReceiveFileData(); // the message's first bytes came with the reply before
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
        MessageCount = StrToIntDef(argument.substr(0, argument.find(' ')), 0);
        TotalSize = argument.find(' ') == std::string::npos ? 0 : StrToIntDef(Trim(argument.substr(argument.find(' ') + 1)), 0);
        BytesReceived = 0;
        if (OnStat)
            OnStat(this, MessageCount, static_cast<int>(TotalSize));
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
        const size_t last = argument.rfind(' ');
        MessageSize = StrToIntDef(Trim(last == std::string::npos ? argument : argument.substr(last + 1)), 0);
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
    case 12: connected_ = false; return;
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
    CloseTempFile();
    TempFileName = CreateFileName(TempDirectory, "tmp", &FileHandle);
    if (TempFileName.empty())
        return Refuse(peFileError, "Cannot create temp file");
    StatusSeen = false;
    midLine_ = false;
    bodyLine_.clear();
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

void TAPop3Client::ReceiveFileData()
{
    char buffer[ChunkSize];
    for (;;) {
        std::string chunk = std::exchange(received_, {});
        if (chunk.empty()) {
            const int n = socket_->ReceiveBuf(buffer, sizeof buffer);
            if (n <= 0)
                return;
            chunk.assign(buffer, static_cast<size_t>(n));
        }
        if (!StatusSeen) {
            bodyLine_ += chunk;
            const size_t end = bodyLine_.find(CrLf);
            if (end == std::string::npos) {
                if (bodyLine_.size() > MaxReplyLine) {
                    bodyLine_.clear();
                    return MessageFailed({});
                }
                continue;
            }
            const std::string status = bodyLine_.substr(0, end);
            const std::string rest = bodyLine_.substr(end + 2);
            bodyLine_.clear();
            if (OnDebug)
                OnDebug(this, "-->", status);
            if (status.empty() || status[0] != '+') {
                received_ = rest; // the replies that follow
                return MessageFailed(status);
            }
            StatusSeen = true;
            chunk = rest;
        }
        if (!WriteBody(chunk) || State != 10)
            return;
    }
}

// Writes the body lines, unstuffed, up to the "." line; false when the message has ended or failed.
bool TAPop3Client::WriteBody(const std::string& Data)
{
    bodyLine_ += Data;
    std::string out;
    bool complete = false;
    size_t start = 0;
    for (size_t end; (end = bodyLine_.find(CrLf, start)) != std::string::npos; start = end + 2, midLine_ = false) {
        if (midLine_) {
            out.append(bodyLine_, start, end + 2 - start);
        } else if (end - start == 1 && bodyLine_[start] == '.') {
            complete = true;
            start = end + 2;
            break;
        } else {
            const size_t from = bodyLine_[start] == '.' ? start + 1 : start;
            out.append(bodyLine_, from, end + 2 - from);
        }
    }
    bodyLine_.erase(0, start);
    if (complete) {
        received_ = std::exchange(bodyLine_, {}); // what follows belongs to the next reply
    } else if (bodyLine_.size() > ChunkSize) {
        // A long line: write all but a last byte that may be the CR of its CR LF.
        const size_t from = !midLine_ && bodyLine_[0] == '.' ? 1 : 0;
        out.append(bodyLine_, from, bodyLine_.size() - 1 - from);
        bodyLine_.erase(0, bodyLine_.size() - 1);
        midLine_ = true;
    }
    if (!out.empty()) {
        if (std::fwrite(out.data(), 1, out.size(), FileHandle) != out.size()) {
            CloseTempFile();
            Refuse(peFileError, "Cannot write temp file");
            return false;
        }
        fileSize_ += static_cast<int64_t>(out.size());
        BytesReceived += static_cast<int64_t>(out.size());
    }
    if (complete) {
        MessageDone();
        return false;
    }
    Progress(Percent(fileSize_, MessageSize));
    return true;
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
bool TAPop3Client::StoreMessage()
{
    std::fflush(FileHandle);
    std::FILE* target = nullptr;
    const std::string path = CreateFileName(DataDirectory, FileExtension, &target);
    if (path.empty())
        return false;
    std::ifstream source(TempFileName, std::ios::binary);
    std::string output;
    std::string line;
    bool inHeader = !CurrentUid.empty();
    bool replaced = false;
    bool dropping = false; // the continuation lines of a replaced field
    while (inHeader && std::getline(source, line)) {
        if (!source.eof())
            line += '\n';
        if (dropping && (line[0] == ' ' || line[0] == '\t'))
            continue;
        dropping = false;
        if (line == "\r\n" || line == "\n") {
            if (!replaced)
                output += "Message-Id: " + CurrentUid + CrLf;
            output += line;
            inHeader = false;
        } else if (!replaced && IsMessageIdLine(line)) {
            output += "Message-Id: " + CurrentUid + CrLf;
            replaced = dropping = true;
        } else {
            output += line;
        }
    }
    bool good = std::fwrite(output.data(), 1, output.size(), target) == output.size();
    char buffer[ChunkSize];
    while (good && source) {
        source.read(buffer, sizeof buffer);
        const auto n = static_cast<size_t>(source.gcount());
        good = std::fwrite(buffer, 1, n, target) == n;
    }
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
