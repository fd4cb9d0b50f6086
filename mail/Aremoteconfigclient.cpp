/*
 * Implements the client side of a line-based configuration protocol over a TAClientSocket. Each
 * public operation either queues a batch entry or stores Request and CurrentCommand and opens the
 * socket. From then on, socket events drive a state machine kept in State. HandleCommand sets
 * State to the reply it expects and returns the line to send, which callers hand to SendCommand.
 * DispatchCommand gathers reply text in received_ until IsComplete says it is whole, then
 * HandleReply picks the next step. HandleNextBatchCommand runs queued entries and ends each
 * session with QUIT. Uploads read from uploadFile_; downloads go into a draft file that is moved
 * over the local file once the announced byte count has arrived.
 */
#include "Aremoteconfigclient.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "base/Paths.h"
#include "mail/Aconfigfiles.h"
#include "os/WholeFile.h"
#include "rtl/Strings.h"

namespace {

// Bytes taken per step, both from the socket into stack buffers and from an upload file.
constexpr int ChunkSize = 2048;
constexpr const char* CrLf = "\r\n";

// No escaping is needed, because Acceptable refuses any field holding a double quote before it is
// quoted here.
std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

bool StartsWithNoCase(const std::string& Text, const std::string& Prefix)
{
    // A prefix longer than the text never matches, so "+O" is not taken as "+OK"; only the first
    // Prefix.size() characters are compared.
    return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

// The server's answer is good: "+OK" at its start.
bool IsOk(const std::string& Text) { return StartsWithNoCase(Text, "+OK"); }

// Whether a reply is all there: one line, or for a listing that succeeds, everything up to its "." line.
bool IsComplete(const std::string& Text, bool Listing)
{
    // Without a CR LF even the first line is not in yet, so the caller waits for more data.
    const size_t end = Text.find(CrLf);
    if (end == std::string::npos)
        return false;
    // A refusal, or a reply that is not a listing, ends with its first line.
    if (!Listing || !IsOk(Text))
        return true;
    // The first test catches an empty listing ("+OK\r\n.\r\n"). The search finds a "." line after
    // body lines: in "+OK\r\na 1 2\r\n.\r\n" it matches at offset 10.
    return Text.compare(end + 2, std::string::npos, ".\r\n") == 0 || Text.find("\r\n.\r\n", end) != std::string::npos;
}

// The lines between a listing's first line and its "." line, each with its CR LF.
std::string ListingBody(const std::string& Text)
{
    // Drops the status line; IsComplete has already made sure that a CR LF is present.
    const std::string body = Text.substr(Text.find(CrLf) + 2);
    // A body that starts with the "." line is an empty listing.
    if (body.rfind(".\r\n", 0) == 0)
        return {};
    const size_t terminator = body.find("\r\n.\r\n");
    // Adding 2 keeps the CR LF of the last body line, so "a 1 2\r\n.\r\n" gives "a 1 2\r\n"; with
    // no "." line, the whole body is returned.
    return body.substr(0, terminator == std::string::npos ? body.size() : terminator + 2);
}

// The lines of a value as they were before the server put a "." in front of those beginning with one.
std::string Unstuffed(const std::string& Body)
{
    std::string value;
    for (size_t start = 0; start < Body.size();) {
        // A last line without CR LF is taken up to the end of Body.
        const size_t end = std::min(Body.find(CrLf, start), Body.size());
        // Only the first dot is removed, so "..x" becomes ".x" and ".x" is left unchanged.
        value += Body.compare(start, 2, "..") == 0 ? Body.substr(start + 1, end - start - 1) : Body.substr(start, end - start);
        // A CR LF is written back after every line that had one, including the last line, so a
        // trailing CR LF survives.
        if (end < Body.size())
            value += CrLf;
        start = end + 2;
    }
    return value;
}

// Name, size and date of a status line ("name size date", the name may hold blanks); false when malformed.
bool SplitStatusLine(const std::string& Line, std::string& Name, int64_t& Size, int32_t& Date)
{
    // Splitting from the right lets the name hold blanks: "my file.ini 120 5000" gives name "my
    // file.ini", size 120 and date 5000.
    const size_t dateBlank = Line.rfind(' ');
    if (dateBlank == std::string::npos)
        return false;
    // A date that is not a number becomes 0; ReadListing drops such lines.
    Date = static_cast<int32_t>(StrToIntDef(Trim(Line.substr(dateBlank + 1)), 0));
    const std::string rest = Line.substr(0, dateBlank);
    const size_t sizeBlank = rest.rfind(' ');
    if (sizeBlank == std::string::npos)
        return false;
    Name = Trim(rest.substr(0, sizeBlank));
    Size = StrToIntDef(Trim(rest.substr(sizeBlank + 1)), 0);
    return true;
}

// Size and date of the status line of FileName in List; 0 and 0 when there is none.
void FindStatus(const TStringList& List, const std::string& FileName, int64_t& Size, int32_t& Date)
{
    // Zeroed first, so that a file with no line reports 0 and 0, which CompareStatus reads as
    // absent.
    Size = 0;
    Date = 0;
    // The first matching line wins when a name appears more than once.
    for (int i = 0; i < List.Count(); ++i) {
        std::string name;
        int64_t size = 0;
        int32_t date = 0;
        // The whole name must be the file's: "cfg.ini.bak" is not "cfg.ini".
        if (SplitStatusLine(List.Strings(i), name, size, date) && SameText(name, FileName)) {
            Size = size;
            Date = date;
            return;
        }
    }
}

} // namespace

// The socket is created with this component as its owner. The workstation name is the local host
// name, which goes into every LOGIN line.
TARemoteConfigClient::TARemoteConfigClient(TComponent* Owner) : TComponent(Owner), socket_(new TAClientSocket(this))
{
    workstation_ = socket_->LocalHost();
    socket_->OnConnect = [this](TObject*) {
        connected_ = true;
        // State 1 waits for the server's greeting, which HandleReply answers with LOGIN.
        State = 1;
        if (OnConnect)
            OnConnect(this);
    };
    socket_->OnConnecting = [this](TObject*) {
        if (OnConnecting)
            OnConnecting(this);
    };
    socket_->OnError = [this](TObject*, TASocketError, int, const std::string& Text) {
        if (OnError)
            OnError(this, ceGeneralError, Text);
    };
    // States 4 and 9 are uploads sending data, and 7 and 10 are downloads receiving a file; in
    // every other state the incoming bytes are a command reply.
    socket_->OnRead = [this](TObject*) {
        if (State == 4 || State == 9)
            SendFileData();
        else if (State == 7 || State == 10)
            ReceiveFileData();
        else
            DispatchCommand();
    };
    // Write events resume an upload stopped by a full send buffer; SendFileData ignores them
    // outside states 4 and 9.
    socket_->OnWrite = [this](TObject*) { SendFileData(); };
    socket_->OnDisconnect = [this](TObject*) {
        BatchMode = false;
        // Progress is reported as 100 on every disconnect, whether or not the operation succeeded.
        ProgressDone = ProgressTotal = 100;
        DoProgress();
        // Drops an open upload and deletes any draft download that was not moved into place.
        CloseFile();
        CurrentCommand = ccNone;
        connected_ = false;
        if (OnDisconnect)
            OnDisconnect(this);
    };
}

TARemoteConfigClient::~TARemoteConfigClient()
{
    socket_->Close();
    CloseFile();
}

bool TARemoteConfigClient::Acceptable(const std::string& Field, TAConfigClientError Error, const std::string& Text)
{
    // Building the set with an explicit length of 4 makes the NUL part of it; a plain literal
    // would end the set at the NUL.
    if (Field.find_first_of(std::string("\r\n\"\0", 4)) == std::string::npos)
        return true;
    if (OnError)
        OnError(this, Error, Text);
    return false;
}

// --- operations ---

void TARemoteConfigClient::Get(const std::string& Name)
{
    if (Active())
        return;
    // Acceptable lets an empty name through, so the empty case reports its own error.
    if (Name.empty() || !Acceptable(Name, ceFileError, "File Error")) {
        if (Name.empty() && OnError)
            OnError(this, ceFileError, "File Error");
        return;
    }
    if (BatchMode) {
        // A batched download creates its draft only when the entry runs, in HandleCommand's ccGet.
        AddBatchCommand(ccGet, Name);
        return;
    }
    // Set before CreateTempFile, because RequestPath uses it to find the draft's folder when
    // TempDirectory is empty.
    Request = Name;
    if (!CreateTempFile())
        return;
    Position = 0;
    Start(ccGet, Name);
}

void TARemoteConfigClient::Post(const std::string& Name)
{
    if (Active() || !Acceptable(Name, ceFileError, "File Error"))
        return;
    // The local file is opened before connecting, so a missing file fails at once and its size and
    // date are known.
    const std::string path = BuildPath(Name);
    if (!OpenUpload(path)) {
        if (OnError)
            OnError(this, ceFileError, "File Error");
        return;
    }
    if (BatchMode) {
        // The entry keeps the size and date as text; the file is closed straight away.
        AddBatchCommand(ccPost, Name, std::to_string(FileSize), std::to_string(FileDate));
        CloseFile(); // opened again when the entry runs
        return;
    }
    // Progress counts the bytes of the file.
    ProgressTotal = FileSize;
    ProgressDone = 0;
    Start(ccPost, Name);
}

void TARemoteConfigClient::Status(const std::string& Name)
{
    if (Active() || !Acceptable(Name, ceFileError, "File Error"))
        return;
    if (BatchMode)
        AddBatchCommand(ccStatus, Name);
    else
        Start(ccStatus, Name);
}

void TARemoteConfigClient::Command(const std::string& Command, const std::string& Parameters)
{
    // Command and Parameters are checked together, since both go unquoted into the CMD line.
    if (Active() || Command.empty() || !Acceptable(Command + Parameters, ceGeneralError, "Invalid Command"))
        return;
    if (BatchMode)
        AddBatchCommand(ccCommand, Command, Parameters);
    else
        Start(ccCommand, Parameters.empty() ? Command : Command + " " + Parameters);
}

void TARemoteConfigClient::Property(const std::string& Name)
{
    if (Active() || Name.empty() || !Acceptable(Name, ceGeneralError, "Invalid property"))
        return;
    if (BatchMode)
        AddBatchCommand(ccProperty, Name);
    else
        Start(ccProperty, Name);
}

void TARemoteConfigClient::Syncronize(bool Get, bool Post)
{
    // An empty FileList starts nothing.
    if (fileList_.Count() > 0)
        Syncronize("", "", Get, Post);
}

void TARemoteConfigClient::Syncronize(const std::string& LocalPath, const std::string& FileName, bool Get, bool Post)
{
    if (Active() || !Acceptable(FileName, ceFileError, "File Error"))
        return;
    // Without a FileName, every FileList entry is checked first, and one bad entry stops the whole
    // synchronisation.
    for (int i = 0; i < fileList_.Count(); ++i)
        if (FileName.empty() && !Acceptable(fileList_.Strings(i), ceFileError, "File Error"))
            return;
    // Produces "GET POST", "GET ", "POST" or an empty text; HandleCommand reads it back with find.
    const std::string mode = std::string(Get ? "GET " : "") + (Post ? "POST" : "");
    if (BatchMode) {
        AddBatchCommand(ccSyncronize, mode, FileName, LocalPath);
        return;
    }
    SyncGet = Get;
    SyncPost = Post;
    SyncFileName = FileName;
    SyncLocalPath = LocalPath;
    // After login, ccSyncronize STATs entry 0 and moves SyncIndex to 1.
    SyncIndex = 0;
    // FileName becomes Request; after login, state 2 rebuilds the call from the Sync fields.
    Start(ccSyncronize, FileName);
}

void TARemoteConfigClient::AddBatchCommand(TAConfigClientCommand Command, const std::string& Param1,
                                           const std::string& Param2, const std::string& Param3)
{
    auto entry = std::make_unique<TAConfigClientBatchInfo>();
    entry->BatchCommand = Command;
    entry->Param1 = Param1;
    entry->Param2 = Param2;
    entry->Param3 = Param3;
    batch_.push_back(std::move(entry));
}

void TARemoteConfigClient::ClearBatch() { batch_.clear(); }

void TARemoteConfigClient::ExecuteBatch()
{
    if (Active() || !BatchMode)
        return;
    // Set ahead of the connection, as Start does, so that SendCommand accepts lines once the
    // socket is up.
    connected_ = true;
    // After login, the BatchMode branch of state 2 takes entries starting at BatchIndex.
    BatchIndex = 0;
    CurrentCommand = ccNextBatch;
    if (OnBeginBatch)
        OnBeginBatch(this);
    State = 0;
    DoOpen();
}

void TARemoteConfigClient::Cancel()
{
    if (!Active())
        return;
    socket_->Close();
    // Drops an upload and deletes a draft download that was not finished.
    CloseFile();
    CurrentCommand = ccNone;
    connected_ = false;
}

// --- helpers ---

std::string TARemoteConfigClient::BuildPath(const std::string& Name) const
{
    std::string folder = DataDirectory;
    std::string name = Name;
    // Example: "<logs>\\a.txt" gives alias "logs" and name "a.txt", with the leading backslashes
    // stripped.
    const size_t close = Name.find('>');
    if (!Name.empty() && Name.front() == '<' && close != std::string::npos) {
        const std::string alias = Name.substr(1, close - 1);
        name = Name.substr(close + 1);
        name.erase(0, name.find_first_not_of('\\'));
        // An alias missing from PathAliases leaves the folder empty.
        folder = pathAliases_.IndexOfName(alias) >= 0 ? pathAliases_.Values(alias) : std::string();
    }
    return ContainedPath(folder, name);
}

std::string TARemoteConfigClient::RequestPath() const
{
    // The single-file synchronisation's LocalPath applies only while Request is that file; any
    // other request goes through BuildPath.
    return !SyncLocalPath.empty() && SyncFileName == Request ? SyncLocalPath : BuildPath(Request);
}

int TARemoteConfigClient::CompareStatus(const std::string& FileName, const std::string& LocalPath)
{
    int64_t localSize = 0;
    int32_t localDate = 0;
    // Without a LocalPath, the local side comes from localStatusList_, which LoadLocalStatusList
    // fills; otherwise it comes from the file itself.
    if (LocalPath.empty()) {
        FindStatus(localStatusList_, FileName, localSize, localDate);
    } else if (TReadOnlyFile file(LocalPath); file.IsOpen()) {
        localSize = file.Size();
        localDate = FileAge(LocalPath);
    }
    int64_t serverSize = 0;
    int32_t serverDate = 0;
    FindStatus(remoteStatusList_, FileName, serverSize, serverDate);
    // Size 0 on both sides, whether from missing or empty files, means there is nothing to do.
    if (localSize == 0 && serverSize == 0)
        return 0;
    // Only dates decide. Local 100 against server 200 gives -1, a download; a file missing locally
    // has date 0 and loses to any server date. Equal dates with different sizes give 0.
    return localDate < serverDate ? -1 : localDate > serverDate ? 1 : 0;
}

void TARemoteConfigClient::LoadLocalStatusList()
{
    localStatusList_.Clear();
    for (int i = 0; i < fileList_.Count(); ++i) {
        // Through the aliases too, as the transfers go.
        const std::string path = BuildPath(fileList_.Strings(i));
        // An empty path, meaning one outside its folder, adds no line. Lines use the "name size
        // date" layout that SplitStatusLine reads.
        if (TReadOnlyFile file(path); !path.empty() && file.IsOpen())
            localStatusList_.Add(fileList_.Strings(i) + " " + std::to_string(file.Size()) + " " +
                                 std::to_string(FileAge(path)));
    }
}

bool TARemoteConfigClient::CreateTempFile()
{
    // Any previous draft is closed and deleted first.
    CloseFile();
    std::string folder = TempDirectory;
    if (folder.empty()) {
        const std::string target = RequestPath();
        // Example: a target of "C:\\data\\cfg.ini" gives the folder "C:\\data". An empty target
        // leaves no folder, so no draft is made and an error is reported.
        folder = target.empty() ? std::string() : std::filesystem::path(target).parent_path().string();
        ForceDirectories(folder);
    }
    downloadFile_ = folder.empty() ? nullptr : CreateDraftFile(folder, TempFileName);
    if (downloadFile_)
        return true;
    if (OnError)
        OnError(this, ceFileError, "File Error");
    return false;
}

bool TARemoteConfigClient::OpenUpload(const std::string& Path)
{
    CloseFile();
    auto file = Path.empty() ? nullptr : std::make_unique<TReadOnlyFile>(Path);
    // Unreadable files, and files larger than INT32_MAX bytes, are refused.
    if (!file || !file->IsOpen() || file->Size() > INT32_MAX)
        return false;
    FileSize = file->Size();
    FileDate = FileAge(Path);
    // An empty file still succeeds, with uploadFile_ null and FileSize 0; states 5 and 11 then
    // finish without sending data.
    if (FileSize > 0) // nothing to send from an empty file
        uploadFile_ = std::move(file);
    return true;
}

void TARemoteConfigClient::CloseFile()
{
    uploadFile_.reset();
    if (downloadFile_)
        std::fclose(std::exchange(downloadFile_, nullptr));
    if (!TempFileName.empty()) {
        std::error_code error;
        // Deletes the draft unless ReceiveFileData cleared TempFileName after moving the draft
        // into place; errors are swallowed through the error_code.
        std::filesystem::remove(TempFileName, error); // an unfinished download
        TempFileName.clear();
    }
}

void TARemoteConfigClient::SetFileDate(const std::string& Path)
{
    // A date of 0, meaning the server gave none, leaves the file's own date unchanged.
    if (FileDate > 0)
        FileSetDate(Path, FileDate);
}

void TARemoteConfigClient::DoProgress()
{
    if (OnProgress)
        OnProgress(this, ProgressTotal == 0 ? 100 : static_cast<int>(ProgressDone * 100 / ProgressTotal));
}

void TARemoteConfigClient::SendCommand(const std::string& Line)
{
    // No lines are sent after the QUIT reply clears connected_, and empty lines such as the result
    // of ccNone are never sent.
    if (!connected_ || Line.empty())
        return;
    if (OnDebug) // the password is never shown
        OnDebug(this, "<--",
                Line.rfind("LOGIN ", 0) == 0 ? "LOGIN " + Quoted(workstation_) + " " + Quoted(UserName) + " *****"
                                             : Line);
    const std::string text = Line + CrLf;
    for (size_t sent = 0; sent < text.size();) {
        const int n = socket_->SendBuf(text.data() + sent, static_cast<int>(text.size() - sent));
        // On a send error, the rest of the line is dropped.
        if (n < 0)
            return;
        sent += static_cast<size_t>(n); // a full buffer takes the rest on the next try
    }
}

void TARemoteConfigClient::DoOpen()
{
    // The reply buffer and the download header flag start fresh for each connection.
    received_.clear();
    headerRead_ = false;
    socket_->Host = ServerName.empty() ? "localhost" : ServerName;
    socket_->Port = Port;
    socket_->Mode = SocketMode;
    socket_->Open();
}

void TARemoteConfigClient::Start(TAConfigClientCommand Command, const std::string& RequestText)
{
    connected_ = true;
    Request = RequestText;
    // State 0 expects nothing until OnConnect moves to 1.
    State = 0;
    CurrentCommand = Command;
    DoOpen();
}

// --- command lines ---

std::string TARemoteConfigClient::HandleCommand(TAConfigClientCommand Command, const std::string& P1,
                                                const std::string& P2, const std::string& P3)
{
    // Each case sets State to the reply it expects: 2 LOGIN, 3 STAT, 5 POST, 7 GET, 8
    // synchronisation STAT, 10 synchronisation GET, 11 synchronisation POST, 13 CMD, 14 PROP, 15
    // QUIT. A case that cannot go ahead falls through to the next batch entry, and the session
    // ends with QUIT.
    switch (Command) {
    case ccLogin:
        State = 2;
        return "LOGIN " + Quoted(P1) + " " + Quoted(P2) + " " + Quoted(P3);
    case ccQuit:
        State = 15;
        CurrentCommand = ccQuit;
        return "QUIT";
    case ccGet:
        Request = P1;
        // Outside a batch, the draft already exists from Get; a batch entry creates it here, and a
        // failure skips to the next entry.
        if (!downloadFile_ && !CreateTempFile())
            return HandleNextBatchCommand();
        State = 7;
        Position = 0;
        ProgressDone = 0;
        headerRead_ = false;
        CurrentCommand = ccGet;
        return "GET " + Quoted(P1);
    case ccStatus:
        remoteStatusList_.Clear();
        LoadLocalStatusList();
        Request = P1;
        State = 3;
        return "STAT " + Quoted(P1);
    case ccPost:
        Request = P1;
        // The file is reopened unless it is still open from Post. An empty file passes with
        // uploadFile_ left null.
        if (!uploadFile_ && (!OpenUpload(BuildPath(P1)) || (FileSize > 0 && !uploadFile_))) {
            if (OnError)
                OnError(this, ceFileError, "File Error");
            return HandleNextBatchCommand();
        }
        ProgressTotal = FileSize;
        ProgressDone = 0;
        State = 5;
        Position = 0;
        // Example: POST "a.ini" 120 5000, carrying the name, size in bytes and file date.
        return "POST " + Quoted(P1) + " " + std::to_string(FileSize) + " " + std::to_string(FileDate);
    case ccSyncronize:
        SyncGet = P1.find("GET") != std::string::npos;
        SyncPost = P1.find("POST") != std::string::npos;
        SyncFileName = P2;
        SyncLocalPath = P3;
        remoteStatusList_.Clear();
        LoadLocalStatusList();
        // Entry 0 is STATed now, so ContinueSync goes on from entry 1.
        SyncIndex = 1;
        if (!SyncFileName.empty())
            return HandleCommand(ccSyncStatus, SyncFileName);
        if (fileList_.Count() == 0)
            return HandleNextBatchCommand();
        return HandleCommand(ccSyncStatus, fileList_.Strings(0));
    case ccSyncStatus:
        Request = P1;
        State = 8;
        return "STAT " + Quoted(P1);
    case ccSyncGet:
        State = 10;
        Position = 0;
        headerRead_ = false;
        ProgressDone = 0;
        return "GET " + Quoted(P1);
    case ccSyncPost:
        State = 11;
        Position = 0;
        ProgressTotal = FileSize;
        ProgressDone = 0;
        // P2 and P3 are the size and date as text, supplied by StartSyncTransfer.
        return "POST " + Quoted(P1) + " " + P2 + " " + P3;
    case ccCommand:
        State = 13;
        // CMD and PROP arguments are sent as they are, without quotes.
        return "CMD " + P1 + (P2.empty() ? "" : " " + P2);
    case ccProperty:
        Request = P1;
        State = 14;
        return "PROP " + P1;
    case ccNextBatch: return HandleNextBatchCommand();
    // The empty result makes SendCommand send nothing.
    case ccNone: break;
    }
    return {};
}

std::string TARemoteConfigClient::HandleNextBatchCommand()
{
    if (BatchMode) {
        // An index outside batch_ or a null entry ends the batch. An entry of ccNextBatch is
        // consumed and also ends it.
        if (BatchIndex >= 0 && BatchIndex < static_cast<int>(batch_.size()) && batch_[BatchIndex]) {
            const TAConfigClientBatchInfo& entry = *batch_[BatchIndex++];
            if (entry.BatchCommand != ccNextBatch)
                return HandleCommand(entry.BatchCommand, entry.Param1, entry.Param2, entry.Param3);
        }
        // Whether the batch is over or was never on, the session ends with QUIT.
        BatchMode = false;
        if (OnEndBatch)
            OnEndBatch(this);
    }
    return HandleCommand(ccQuit);
}

// --- replies ---

void TARemoteConfigClient::DispatchCommand()
{
    char buffer[ChunkSize];
    // Reads everything now available before testing for a complete reply.
    for (int n; (n = socket_->ReceiveBuf(buffer, sizeof buffer)) > 0;)
        received_.append(buffer, static_cast<size_t>(n));
    // STAT and PROP replies are listings that end with a "." line.
    const bool listing = State == 3 || State == 8 || State == 14;
    if (!IsComplete(received_, listing))
        return;
    // The buffer is emptied before the reply is handled, so the next reply starts from nothing.
    const std::string text = std::exchange(received_, {});
    if (OnDebug)
        OnDebug(this, "-->", text.substr(0, text.size() - 2));
    HandleReply(text, IsOk(text));
}

void TARemoteConfigClient::HandleReply(const std::string& Text, bool Ok)
{
    switch (State) {
    case 1:
        // A refused greeting ends the session.
        if (!Ok) {
            if (OnError)
                OnError(this, ceInvalidCommand, "Invalid Command");
            SendCommand(HandleCommand(ccQuit));
            return;
        }
        // OnLogin is asked only when no UserName has been set.
        if (UserName.empty() && OnLogin)
            OnLogin(this, UserName, Password);
        // Credentials with forbidden characters report an error and end the session with QUIT.
        if (!Acceptable(UserName + Password, ceLoginFailed, "Login failed")) {
            SendCommand(HandleCommand(ccQuit));
            return;
        }
        SendCommand(HandleCommand(ccLogin, workstation_, UserName, Password));
        return;
    case 2:
        if (!Ok) {
            if (OnError)
                OnError(this, ceLoginFailed, "Login failed");
            if (OnLogin) {
                // Cleared so that OnLogin must supply a new name; an empty answer ends the
                // session. Retries go on as long as OnLogin keeps supplying names.
                UserName.clear();
                OnLogin(this, UserName, Password);
                if (!UserName.empty() && Acceptable(UserName + Password, ceLoginFailed, "Login failed")) {
                    SendCommand(HandleCommand(ccLogin, workstation_, UserName, Password));
                    return;
                }
            }
            SendCommand(HandleCommand(ccQuit));
            return;
        }
        if (OnLoginSuccess)
            OnLoginSuccess(this);
        if (BatchMode) {
            SendCommand(HandleNextBatchCommand());
            return;
        }
        // Runs the stored request again. For ccCommand, Request holds "Command Parameters", so the
        // line becomes "CMD " plus that text.
        switch (CurrentCommand) {
        case ccGet:
        case ccStatus:
        case ccCommand:
        case ccProperty: SendCommand(HandleCommand(CurrentCommand, Request)); return;
        case ccPost: SendCommand(HandleCommand(ccPost, Request)); return;
        case ccSyncronize:
            SendCommand(HandleCommand(ccSyncronize, std::string(SyncGet ? "GET " : "") + (SyncPost ? "POST" : ""),
                                      SyncFileName, SyncLocalPath));
            return;
        default: SendCommand(HandleCommand(ccQuit)); return;
        }
    case 3:
        // A plain STAT records each line under its own name.
        if (Ok)
            ReadListing(Text, false);
        else if (OnError)
            OnError(this, ceInvalidFile, "Invalid File");
        SendCommand(HandleNextBatchCommand());
        return;
    case 8:
        if (!Ok) {
            // Refused: on to the next entry of the list, if any.
            if (SyncFileName.empty() && SyncIndex < fileList_.Count()) {
                const std::string next = fileList_.Strings(SyncIndex++);
                SendCommand(HandleCommand(ccSyncStatus, next));
            } else {
                SendCommand(HandleNextBatchCommand());
            }
            return;
        }
        // Each STAT of a synchronisation names one entry: what it lists is that entry (also one
        // reached through an alias, which the server lists under its bare name).
        ReadListing(Text, true);
        {
            // -1 downloads, 1 uploads and 0 skips; OnMustSync may change the mode through its
            // reference.
            int mode = SyncFileName.empty() ? CompareStatus(Request, "") : CompareStatus(SyncFileName, SyncLocalPath);
            if (OnMustSync)
                OnMustSync(this, Request, mode);
            StartSyncTransfer(mode);
        }
        return;
    case 5:
    case 11:
        if (!Ok) {
            UploadRefused(Text);
            return;
        }
        if (FileSize == 0) { // "+OK": the empty file is there
            CloseFile();
            if (State == 11) {
                ContinueSync(true);
                return;
            }
            if (OnPostSuccess)
                OnPostSuccess(this);
            SendCommand(HandleNextBatchCommand());
            return;
        }
        // 5 becomes 4 and 11 becomes 9, the data states in which read events go to SendFileData.
        State = State == 11 ? 9 : 4;
        if (OnProgress)
            OnProgress(this, 0);
        SendFileData();
        return;
    case 6:
    case 12:
        if (!Ok) {
            UploadRefused(Text);
            return;
        }
        // States 6 and 12 follow the data; 12 belongs to a synchronisation.
        if (State == 12) {
            ContinueSync(true);
            return;
        }
        if (OnPostSuccess)
            OnPostSuccess(this);
        SendCommand(HandleNextBatchCommand());
        return;
    case 13:
        if (Ok) {
            if (OnCommandSuccess)
                OnCommandSuccess(this);
        } else if (OnError) {
            OnError(this, ceCommandFailed, "Command failed");
        }
        SendCommand(HandleNextBatchCommand());
        return;
    case 14:
        if (Ok) {
            if (OnProperty)
                OnProperty(this, Request, Unstuffed(ListingBody(Text))); // with the CR LF of its last line
        } else if (OnError) {
            OnError(this, ceInvalidProperty, "Invalid property");
        }
        SendCommand(HandleNextBatchCommand());
        return;
    // After the QUIT reply nothing more is sent.
    case 15: connected_ = false; return;
    default: return;
    }
}

void TARemoteConfigClient::UploadRefused(const std::string& Text)
{
    // A refused upload is a failure the caller hears of; a synchronisation goes on with its
    // other files.
    if (OnError)
        OnError(this, ceTransferError, Trim(Text.substr(std::min<size_t>(Text.size(), 5))));
    CloseFile();
    if (State == 11 || State == 12)
        ContinueSync(false);
    else
        SendCommand(HandleNextBatchCommand());
}

void TARemoteConfigClient::ReadListing(const std::string& Text, bool UnderRequest)
{
    const std::string body = ListingBody(Text);
    for (size_t start = 0; start < body.size();) {
        const size_t end = body.find(CrLf, start);
        // A last line without CR LF is taken whole.
        const std::string line = body.substr(start, end - start);
        start = end == std::string::npos ? body.size() : end + 2;
        std::string name;
        int64_t size = 0;
        int32_t date = 0;
        // Lines that are malformed or have no date are skipped.
        if (!SplitStatusLine(line, name, size, date) || date <= 0)
            continue;
        // Under a synchronisation STAT, the line is recorded under Request, so that it matches the
        // FileList entry.
        const std::string recorded = UnderRequest ? Request : name;
        const TDateTime when = FileDateToDateTime(date);
        remoteStatusList_.Add(recorded + " " + std::to_string(size) + " " + std::to_string(DateTimeToFileDate(when)));
        if (OnStatus)
            OnStatus(this, Request, name, static_cast<int>(size), when);
    }
}

void TARemoteConfigClient::StartSyncTransfer(int Mode)
{
    // A download happens only when GET was asked for, and an upload only when POST was; otherwise
    // the file is skipped.
    if (Mode < 0 && SyncGet) {
        if (!CreateTempFile()) {
            // HandleCommand(ccQuit) sends QUIT directly, so the remaining files and any batch
            // entries do not run.
            SendCommand(HandleCommand(ccQuit));
            return;
        }
        Position = 0;
        SendCommand(HandleCommand(ccSyncGet, Request));
        return;
    }
    if (Mode > 0 && SyncPost) {
        if (!OpenUpload(RequestPath())) {
            if (OnError)
                OnError(this, ceFileError, "File Error");
            SendCommand(HandleCommand(ccQuit));
            return;
        }
        SendCommand(HandleCommand(ccSyncPost, Request, std::to_string(FileSize), std::to_string(FileDate)));
        return;
    }
    ContinueSync(false);
}

void TARemoteConfigClient::ContinueSync(bool AfterTransfer)
{
    // While the list is being synchronised, the next FileList entry is STATed.
    if (SyncFileName.empty() && SyncIndex < fileList_.Count()) {
        const std::string next = fileList_.Strings(SyncIndex++);
        SendCommand(HandleCommand(ccSyncStatus, next));
        return;
    }
    // Reset for the next synchronisation.
    SyncIndex = 0;
    if (OnSyncSuccess)
        OnSyncSuccess(this, Request);
    if (AfterTransfer)
        LoadLocalStatusList();
    SendCommand(HandleNextBatchCommand());
}

// --- transfers ---

void TARemoteConfigClient::SendFileData()
{
    // Does nothing outside the data states or without an open upload.
    if ((State != 4 && State != 9) || !uploadFile_)
        return;
    while (Position < FileSize) {
        const std::string chunk = uploadFile_->ReadAt(static_cast<uint64_t>(Position),
                                                      static_cast<size_t>(std::min<int64_t>(ChunkSize, FileSize - Position)));
        if (chunk.empty())
            return;
        const int sent = socket_->SendBuf(chunk.data(), static_cast<int>(chunk.size()));
        // Only a send that would block brings another write event: after a partial one, try again.
        if (sent <= 0)
            return; // the rest at the next write event
        Position += sent;
        ProgressDone += sent;
        DoProgress();
    }
    // Once everything is sent, the file is released and states 6 or 12 wait for the server's
    // confirmation.
    uploadFile_.reset();
    FileSize = 0;
    DoProgress();
    State = State == 9 ? 12 : 6;
    // The server's "+OK Data Received" may be here already.
    if (socket_->ReceiveLength() > 0)
        DispatchCommand();
}

void TARemoteConfigClient::ReceiveFileData()
{
    if (!downloadFile_)
        return;
    char buffer[ChunkSize];
    for (int n; (n = socket_->ReceiveBuf(buffer, sizeof buffer)) > 0;) {
        std::string data(buffer, static_cast<size_t>(n));
        // The reply starts with a line "+OK size date", followed by the file's bytes in the same
        // stream.
        if (!headerRead_) {
            received_ += data;
            FileDate = 0;
            const size_t end = received_.find(CrLf);
            // Any reply that does not start with "+OK " is a refusal, decided once its line is in
            // or 4 bytes show it. Example: "+ERR no file\r\n" reports "no file".
            if (!StartsWithNoCase(received_, "+OK ") && (end != std::string::npos || received_.size() >= 4)) {
                if (end == std::string::npos)
                    continue; // the line of a refusal is not all there yet
                const std::string line = received_.substr(0, end);
                received_.clear();
                if (OnError) {
                    if (StartsWithNoCase(line, "+ERR "))
                        OnError(this, ceTransferError, line.substr(5));
                    else
                        OnError(this, ceGeneralError, "General Error");
                }
                CloseFile(); // the empty draft goes
                SendCommand(HandleNextBatchCommand());
                return;
            }
            if (end == std::string::npos)
                continue;
            const std::string line = received_.substr(0, end);
            // Bytes after the header line already belong to the file.
            data = received_.substr(end + 2);
            received_.clear();
            if (OnDebug)
                OnDebug(this, "-->", line);
            const std::vector<std::string> fields = [&] {
                std::vector<std::string> parts;
                // Fields start after "+OK ": "+OK 120 5000" gives "120" and "5000".
                for (size_t at = 4; at < line.size();) {
                    const size_t blank = line.find(' ', at);
                    parts.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
                    at = blank == std::string::npos ? line.size() : blank + 1;
                }
                return parts;
            }();
            // Position here holds the announced byte count, which is also the progress total.
            Position = fields.empty() ? 0 : StrToIntDef(fields[0], 0);
            FileDate = fields.size() > 1 ? StrToIntDef(fields[1], 0) : 0;
            ProgressTotal = Position;
            downloaded_ = 0;
            headerRead_ = true;
        }
        // Bytes beyond the announced size are not written: with size 120 and 200 bytes received,
        // 120 are written.
        const size_t take = static_cast<size_t>(std::min<int64_t>(Position - downloaded_, static_cast<int64_t>(data.size())));
        std::fwrite(data.data(), 1, take, downloadFile_);
        downloaded_ += static_cast<int64_t>(take);
        ProgressDone += static_cast<int64_t>(take);
        if (downloaded_ < Position)
            DoProgress();
        if (downloaded_ >= Position)
            break;
    }
    // Not finished: the rest comes with later read events.
    if (!headerRead_ || downloaded_ < Position)
        return;
    // Complete: the draft replaces the local file in one step.
    const bool written = std::fflush(downloadFile_) == 0 && !std::ferror(downloadFile_);
    std::fclose(std::exchange(downloadFile_, nullptr));
    const std::string path = RequestPath();
    if (!path.empty())
        ForceDirectories(std::filesystem::path(path).parent_path().string());
    if (written && !path.empty() && MoveFileReplacing(TempFileName, path)) {
        // Cleared so that CloseFile keeps the moved file; after a failure, CloseFile deletes the
        // draft instead.
        TempFileName.clear();
        SetFileDate(path);
    } else if (OnError) {
        OnError(this, ceFileError, "File Error");
    }
    CloseFile();
    FileDate = 0;
    headerRead_ = false;
    DoProgress();
    // A synchronisation download goes on with the next file.
    if (State == 10) {
        ContinueSync(true);
        return;
    }
    if (OnGetSuccess)
        OnGetSuccess(this);
    SendCommand(HandleNextBatchCommand());
}
