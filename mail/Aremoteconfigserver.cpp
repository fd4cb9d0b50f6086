/*
 * Runs the server side of a line-based configuration protocol over a thread-blocking server
 * socket. The socket's events reach each connection's TAConfigClientInfo through the client
 * socket's UserData. HandleSocketEvent collects received text in Line, cuts it at CR LF and passes
 * each command to DispatchCommand. DispatchCommand either sets Reply or switches State to a GET or
 * POST transfer, which later events continue through Position and FileSize. Each connection copies
 * the server settings under settingsLock_ when it is accepted, clients_ records the open
 * connections, and replaceLock_ lets only one upload at a time back up and replace its target.
 */
#include "Aremoteconfigserver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "mail/Aconfigfiles.h"
#include "os/WholeFile.h"
#include "rtl/Strings.h"

namespace {

// Both the receive buffer and the largest piece of a file sent or received in one call are this
// many bytes.
constexpr int ChunkSize = 2048;
constexpr const char* CrLf = "\r\n";

// Every byte up to the blank counts, so tabs, CR and LF are trimmed as well as blanks.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' '; }

// Cuts blank and control bytes from both ends, e.g. "  get\t" gives "get"; an all-blank text gives
// "".
std::string TrimToken(const std::string& Text)
{
    size_t first = 0;
    size_t last = Text.size();
    while (first < last && IsBlankOrControl(Text[first]))
        ++first;
    while (last > first && IsBlankOrControl(Text[last - 1]))
        --last;
    return Text.substr(first, last - first);
}

// A decimal number of the wire; 0 when it is none.
int64_t WireNumber(const std::string& Text)
{
    // Any trailing byte fails the number, so "12x" gives 0, "" gives 0 and "-5" gives -5.
    char* end = nullptr;
    const long long value = std::strtoll(Text.c_str(), &end, 10);
    return Text.empty() || *end ? 0 : value;
}

// A byte count of the wire: decimal digits only (no sign, no blank) that fit 63 bits.
bool ReadCount(const std::string& Text, int64_t& Count)
{
    // Eighteen digits stay below 10^18, under the int64_t limit, so stoll cannot overflow; "12a",
    // "-1" and "" are refused.
    if (Text.empty() || Text.size() > 18 || Text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    Count = std::stoll(Text);
    return true;
}

} // namespace

// --- TAConfigClientInfo ---

TAConfigClientInfo::TAConfigClientInfo(TARemoteConfigServer* Server, const std::string& TempDirectory,
                                       TAServerClientSocket* Socket, int BackupLevel, const TStringList& PathAliases,
                                       const std::string& DataDirectory)
    : Socket(Socket), Server(Server), TempDirectory(TempDirectory), DataDirectory(DataDirectory),
      PathAliases(std::make_unique<TStringList>()), BackupLevel(BackupLevel)
{
    // The aliases are copied, so a later SetPathAliases on the server does not reach this
    // connection.
    this->PathAliases->Assign(PathAliases);
}

// Ending a connection while a POST is still open removes its unfinished draft here.
TAConfigClientInfo::~TAConfigClientInfo() { CloseFile(); }

uint8_t TAConfigClientInfo::GetCommandId(const std::string& Word)
{
    static const std::pair<const char*, uint8_t> ids[] = {{"login", 2}, {"get", 3},  {"post", 4}, {"quit", 5},
                                                          {"stat", 6},  {"cmd", 7},  {"prop", 8}};
    // The word is compared after LowerCase, against the lower-case names of the table.
    const std::string word = LowerCase(Word);
    for (const auto& [name, id] : ids)
        if (word == name)
            return id;
    // Unknown or empty words map to 1, which DispatchCommand answers with "+ERR Syntax Error".
    return 1;
}

std::unique_ptr<TStringList> TAConfigClientInfo::SplitParameters(const std::string& CommandLine)
{
    auto tokens = std::make_unique<TStringList>();
    // Trimming first means a trailing CR or blank never makes an empty last token.
    const std::string line = TrimToken(CommandLine);
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            break;
        size_t end;
        std::string token;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            // A quote with no closing quote takes the rest of the line, e.g. get "a b gives the
            // token "a b".
            token = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            end = line.find(' ', i);
            if (end == std::string::npos)
                end = line.size();
            token = line.substr(i, end - i);
        }
        // The quotes are gone, so "post "my file.ini" 120 0" gives the four tokens post, my
        // file.ini, 120 and 0; a pair of quotes with nothing between them adds an empty token.
        tokens->Add(TrimToken(token));
        i = end;
    }
    return tokens;
}

// Splits "<alias>name" into the alias's folder and the name; e.g. "<cfg>\\a.ini" gives the folder
// listed for cfg and Rest "a.ini".
std::string TAConfigClientInfo::BaseFolder(const std::string& Name, std::string& Rest) const
{
    Rest = Name;
    const size_t close = Name.find('>');
    // A name without a leading '<' or without a '>' is taken whole inside DataDirectory, e.g. "<x"
    // keeps Rest "<x".
    if (Name.empty() || Name.front() != '<' || close == std::string::npos)
        return DataDirectory;
    const std::string alias = Name.substr(1, close - 1);
    Rest = Name.substr(close + 1);
    // Leading backslashes are dropped, so "<cfg>\\a" and "<cfg>a" name the same file.
    Rest.erase(0, Rest.find_first_not_of('\\'));
    // An alias that is not listed has no folder: nothing is found through it.
    return PathAliases->IndexOfName(alias) >= 0 ? PathAliases->Values(alias) : std::string();
}

// Callers treat an empty result as a name that cannot be served.
std::string TAConfigClientInfo::BuildPath(const std::string& Name) const
{
    std::string rest;
    const std::string folder = BaseFolder(Name, rest);
    return ContainedPath(folder, rest);
}

// The same handler serves read and write events, so a transfer that stopped on a full or empty
// socket resumes here.
void TAConfigClientInfo::HandleSocketEvent()
{
    if (State == csSendingFile) {
        SendFileData();
        return;
    }
    if (State == csReceivingFile) {
        ReceiveFileData();
        return;
    }
    // The greeting, waiting since the start, goes out at the first event, before any answer.
    if (!Reply.empty())
        SendReply(std::exchange(Reply, {}));
    char buffer[ChunkSize];
    // Everything the socket has ready is drained into Line before any command runs.
    for (int n; (n = Socket->ReceiveBuf(buffer, sizeof buffer)) > 0;)
        Line.append(buffer, static_cast<size_t>(n));
    // Every complete command is executed in turn; what follows a GET or POST waits for its end.
    while (State == csLoginRequired || State == csLoggedIn) {
        const size_t end = Line.find(CrLf);
        if (end == std::string::npos) {
            // Only text without any CR LF is measured, so one long pending line ends the
            // connection while many complete commands do not.
            if (Line.size() > MaxConfigLineLength) {
                SendReply("+ERR Syntax Error");
                Socket->Close();
            }
            break;
        }
        const std::string commandLine = Line.substr(0, end);
        // Two bytes are erased past the command to drop the CR LF itself.
        Line.erase(0, end + 2);
        const uint8_t id = DispatchCommand(commandLine);
        // A GET starts sending in the same event; its header goes out from SendFileData, because
        // Get left Reply empty.
        if (State == csSendingFile)
            SendFileData();
        else if (!Reply.empty())
            SendReply(std::exchange(Reply, {}));
        if (State == csReceivingFile)
            ReceiveFileData(); // bytes that came with the command line are the file's
        // Quit closes only after its "+OK connection closed" reply has been sent above.
        if (id == 5) {
            Socket->Close();
            return;
        }
    }
}

uint8_t TAConfigClientInfo::DispatchCommand(const std::string& CommandLine)
{
    const std::unique_ptr<TStringList> tokens = SplitParameters(CommandLine);
    const uint8_t id = GetCommandId(tokens->Count() > 0 ? tokens->Strings(0) : std::string());
    if (Server->OnDebug) {
        // With four or more tokens the fourth is a password, so the debug text stars it out.
        if (id == 2 && tokens->Count() >= 4) // the password is never shown
            Server->OnDebug(Server, "-->",
                            tokens->Strings(0) + " " + tokens->Strings(1) + " " + tokens->Strings(2) + " *****", this);
        else
            Server->OnDebug(Server, "-->", CommandLine, this);
    }
    const bool loggedIn = State == csLoggedIn;
    // Checks both the state and the token count; a command sent before login gets the state error
    // even when its parameters are wrong.
    const auto needs = [&](bool Enough) {
        if (!loggedIn)
            Reply = "+ERR Invalid command in this state";
        else if (!Enough)
            Reply = "+ERR Parameter missing";
        return loggedIn && Enough;
    };
    const int count = tokens->Count();
    switch (id) {
    case 2:
        // LOGIN is also accepted after a login, and a failed second login drops the connection
        // back to csLoginRequired.
        if (State == csLoginRequired || State == csLoggedIn)
            Login(*tokens);
        else
            Reply = "+ERR Invalid command in this state";
        break;
    case 3:
        if (needs(count == 2))
            Get(*tokens);
        break;
    case 4:
        if (needs(count == 4))
            Post(*tokens);
        break;
    // QUIT is accepted in any state; HandleSocketEvent closes the socket once the reply is out.
    case 5: Reply = "+OK connection closed"; break;
    case 6:
        if (needs(count == 2))
            Stat(*tokens);
        break;
    case 7:
        if (needs(count >= 2))
            Command(*tokens);
        break;
    case 8:
        if (needs(count == 2))
            Property(*tokens);
        break;
    default: Reply = "+ERR Syntax Error"; break;
    }
    return id;
}

void TAConfigClientInfo::Login(const TStringList& Tokens)
{
    // Missing tokens keep the values of an earlier login rather than clearing them.
    if (Tokens.Count() > 1)
        Workstation = Tokens.Strings(1);
    if (Tokens.Count() > 2)
        UserName = Tokens.Strings(2);
    if (Tokens.Count() > 3)
        Password = Tokens.Strings(3);
    // Without a handler to check it, no login is good.
    bool accept = false;
    if (Server->OnLoginUser) {
        // The handler starts from acceptance and must set Accept false to refuse the login.
        accept = true;
        Server->OnLoginUser(Server, Workstation, UserName, Password, this, accept);
    }
    Reply = accept ? "+OK authenticated" : "+ERR Permission denied";
    State = accept ? csLoggedIn : csLoginRequired;
}

void TAConfigClientInfo::Get(const TStringList& Tokens)
{
    // Position is reset before the checks so that each GET starts at the first byte.
    Position = 0;
    const std::string path = BuildPath(Tokens.Strings(1));
    auto file = path.empty() ? nullptr : std::make_unique<TReadOnlyFile>(path);
    // Only a regular file that the 32-bit size of the wire can carry.
    if (!file || !file->IsOpen() || file->Size() > INT32_MAX) {
        Reply = "+ERR Invalid Filename";
        return;
    }
    FileDate = FileAge(path);
    FileSize = file->Size();
    SourceFile = std::move(file);
    // An empty Reply keeps HandleSocketEvent from sending a second answer; SendFileData sends the
    // "+OK size date" header instead.
    Reply.clear();
    State = csSendingFile;
}

void TAConfigClientInfo::Post(const TStringList& Tokens)
{
    // A size that is no count would otherwise be taken as 0 and empty the file.
    if (!ReadCount(Tokens.Strings(2), FileSize)) {
        Reply = "+ERR Syntax Error";
        return;
    }
    // A date that is no number is taken as 0, which FinishUpload reads as no date to set.
    FileDate = static_cast<int32_t>(WireNumber(Tokens.Strings(3)));
    FileName = Tokens.Strings(1);
    const std::string path = BuildPath(FileName);
    if (path.empty() || std::filesystem::is_directory(path)) {
        Reply = "+ERR Invalid Filename";
        return;
    }
    // With no temp folder the draft lies beside its target, so the final move stays within one
    // folder.
    const std::string draftFolder = TempDirectory.empty() ? std::filesystem::path(path).parent_path().string()
                                                          : TempDirectory;
    UploadFile = CreateDraftFile(draftFolder, TempFileName);
    if (!UploadFile) {
        Reply = "+ERR Internal Error";
        return;
    }
    if (FileSize == 0) {
        // An empty file replaces the old one at once (with its backups), without a date.
        FileDate = 0;
        // An empty upload answers "+OK" rather than "+OK Data Received", because no data phase
        // follows.
        Reply = FinishUpload() == "+OK Data Received" ? "+OK" : "+ERR Internal Error";
        return;
    }
    Reply = "+OK Send Data";
    // From here the next bytes are file data; HandleSocketEvent calls ReceiveFileData in the same
    // event for bytes already in Line.
    State = csReceivingFile;
}

void TAConfigClientInfo::Stat(const TStringList& Tokens)
{
    // The last part of the name is a mask; the folder it names lies inside the data folder.
    std::string rest;
    const std::string base = BaseFolder(Tokens.Strings(1), rest);
    // E.g. "logs\\*.txt" gives the mask "*.txt" and the subfolder "logs"; "*.ini" alone has no
    // subfolder.
    const size_t separator = rest.find_last_of("\\/");
    const std::string mask = separator == std::string::npos ? rest : rest.substr(separator + 1);
    const std::string subfolder = separator == std::string::npos ? std::string() : rest.substr(0, separator);
    const std::string folder = ContainedPath(base, subfolder, true);
    bool found = false;
    // A folder that cannot be built or an empty mask skip the search, so found stays false and the
    // reply is an error.
    std::vector<TFoundFile> files = folder.empty() || mask.empty() ? std::vector<TFoundFile>()
                                                                   : FindFiles(folder, mask, found);
    if (!found) {
        Reply = "+ERR Invalid Filename";
        return;
    }
    // A symbolic link is listed as GET serves it: as what it leads to when that lies inside the
    // folder, else as the link itself, so that nothing outside is described.
    for (TFoundFile& file : files) {
        const std::string served =
            file.Link ? ContainedPath(base, subfolder.empty() ? file.Name : subfolder + "/" + file.Name) : std::string();
        if (!served.empty())
            DescribeEntry(served, true, file);
    }
    Reply = "+OK\r\n";
    for (const TFoundFile& file : files) {
        // Folder entries starting with '.', such as "." and "..", are left out; files starting
        // with '.' are still listed.
        if (file.Folder && file.Name.front() == '.')
            continue;
        // Each entry is "name size time", with a leading backslash for a folder, and the list ends
        // with a line holding only ".".
        Reply += (file.Folder ? "\\" : "") + file.Name + " " + std::to_string(file.Size) + " " +
                 std::to_string(file.Time) + "\r\n";
    }
    Reply += ".";
}

void TAConfigClientInfo::Command(const TStringList& Tokens)
{
    std::string data;
    // Tokens from the third on are joined with single blanks, so quotes are lost: cmd run "a b" c
    // gives the data "a b c".
    for (int i = 2; i < Tokens.Count(); ++i)
        data += (i > 2 ? " " : "") + Tokens.Strings(i);
    // Without a handler nothing ran: that is no success.
    bool done = false;
    if (Server->OnCommand) {
        // The handler starts from success and must set Done false to report a failure.
        done = true;
        Server->OnCommand(Server, Tokens.Strings(1), data, this, done);
    }
    Reply = done ? "+OK" : "+ERR";
}

void TAConfigClientInfo::Property(const TStringList& Tokens)
{
    std::string data;
    if (Server->OnProperty)
        Server->OnProperty(Server, Tokens.Strings(1), data, this);
    // An empty value, and every name when no handler is set, is answered as an unknown name.
    if (data.empty()) {
        Reply = "+ERR Invalid name";
        return;
    }
    // A value line that begins with "." gets another in front, so that no line of the value can
    // end the reply early; the client takes it off.
    std::string stuffed;
    for (size_t start = 0; start <= data.size();) {
        const size_t end = std::min(data.find(CrLf, start), data.size());
        // E.g. the value "a\r\n.b" becomes "a\r\n..b"; a value that is only ".x" becomes "..x".
        stuffed += (data[start] == '.' ? "." : "") + data.substr(start, end - start);
        if (end == data.size())
            break;
        stuffed += CrLf;
        start = end + 2;
    }
    Reply = "+OK\r\n" + stuffed + "\r\n.";
}

void TAConfigClientInfo::SendFileData()
{
    // The header goes out once for each GET, on the first call, even when the data must wait for
    // later events.
    if (!headerSent_) {
        SendReply("+OK " + std::to_string(FileSize) + " " + std::to_string(FileDate));
        headerSent_ = true;
    }
    while (Position < FileSize) {
        const std::string chunk =
            SourceFile->ReadAt(static_cast<uint64_t>(Position), static_cast<size_t>(std::min<int64_t>(ChunkSize, FileSize - Position)));
        if (chunk.empty()) {
            // The file shrank: what was announced can no longer be sent.
            CloseFile();
            Socket->Close();
            return;
        }
        const int sent = Socket->SendBuf(chunk.data(), static_cast<int>(chunk.size()));
        if (sent > 0)
            Position += sent;
        // A short send keeps Position at the last byte that went out, and the next event sends
        // from there.
        if (sent < static_cast<int>(chunk.size()))
            return; // the rest at the next event
    }
    // Everything is reset for the next GET, and the connection accepts commands again.
    SourceFile.reset();
    FileSize = 0;
    Position = 0;
    headerSent_ = false;
    Reply.clear();
    State = csLoggedIn;
}

void TAConfigClientInfo::ReceiveFileData()
{
    // Bytes that came along with the command line first, then from the socket: exactly the
    // announced number; what follows is the next command.
    if (!Line.empty() && FileSize > 0) {
        // E.g. with FileSize 100 and 150 bytes in Line, 100 go to the draft and 50 stay in Line as
        // the next command.
        const size_t take = static_cast<size_t>(std::min<int64_t>(FileSize, static_cast<int64_t>(Line.size())));
        std::fwrite(Line.data(), 1, take, UploadFile);
        Line.erase(0, take);
        FileSize -= static_cast<int64_t>(take);
    }
    char buffer[ChunkSize];
    while (FileSize > 0) {
        // At most the bytes still owed are read, so nothing of a following command is taken from
        // the socket.
        const int n = Socket->ReceiveBuf(buffer, static_cast<int>(std::min<int64_t>(ChunkSize, FileSize)));
        if (n <= 0)
            return; // the rest at the next event
        std::fwrite(buffer, 1, static_cast<size_t>(n), UploadFile);
        FileSize -= n;
    }
    const std::string reply = FinishUpload();
    // The state goes back first, so HandleSocketEvent can run commands that remain in Line after
    // this reply.
    State = csLoggedIn;
    SendReply(reply);
}

std::string TAConfigClientInfo::FinishUpload()
{
    // Flushing and checking the error flag before closing makes a write error count as a failed
    // upload.
    const bool written = std::fflush(UploadFile) == 0 && !std::ferror(UploadFile);
    std::fclose(std::exchange(UploadFile, nullptr));
    const std::string path = BuildPath(FileName);
    bool placed = false;
    if (written && !path.empty()) {
        // The lock makes backup and replacement one step, so uploads from several connections do
        // not mix their backups.
        std::lock_guard lock(Server->replaceLock_);
        placed = BackupFile(path, BackupLevel) && MoveFileReplacing(TempFileName, path);
    }
    if (placed) {
        // Clearing the draft's name keeps CloseFile from deleting the file that has just been
        // placed.
        TempFileName.clear();
        if (FileDate > 0)
            FileSetDate(path, FileDate);
    }
    CloseFile(); // removes a draft that was not placed
    // A date of 0 means no date was sent, and the date must not carry over to the next POST.
    FileDate = 0;
    return placed ? "+OK Data Received" : "+ERR Internal Error";
}

// It is idempotent, because it is called both on disconnect and from the destructor.
void TAConfigClientInfo::CloseFile()
{
    SourceFile.reset();
    if (UploadFile)
        std::fclose(std::exchange(UploadFile, nullptr));
    if (!TempFileName.empty()) {
        std::error_code error;
        std::filesystem::remove(TempFileName, error);
        TempFileName.clear();
    }
}

void TAConfigClientInfo::SendReply(const std::string& Text)
{
    if (Server->OnDebug)
        Server->OnDebug(Server, "<--", Text, this);
    // The result of SendAll is not checked; a reply that fails part way is not reported.
    SendAll(Text + CrLf);
}

bool TAConfigClientInfo::SendAll(const std::string& Data)
{
    for (size_t sent = 0; sent < Data.size();) {
        const int n = Socket->SendBuf(Data.data() + sent, static_cast<int>(Data.size() - sent));
        // A send that returns nothing or an error stops the loop, leaving the rest unsent.
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// --- TARemoteConfigServer ---

TARemoteConfigServer::TARemoteConfigServer(TComponent* Owner) : TComponent(Owner), socket_(new TAServerSocket(this))
{
    // Thread-blocking mode gives each connection a thread of its own, so the handlers of several
    // connections may run at the same time.
    socket_->Port = 14000;
    socket_->Mode = rmThreadBlocking;
    socket_->OnAccept = [this](TObject*, TAServerClientSocket* Client) {
        TAConfigClientInfo* info;
        {
            // The settings are copied under settingsLock_ so that a setter running at the same
            // time cannot change them part way through.
            std::lock_guard lock(settingsLock_);
            info = new TAConfigClientInfo(this, tempDirectory_, Client, backupLevel_, pathAliases_, dataDirectory_);
        }
        {
            std::lock_guard lock(clientsLock_);
            clients_.insert(info);
        }
        // UserData is the link by which every later event finds this record.
        Client->UserData = info;
        if (OnAccept)
            OnAccept(this, info);
    };
    socket_->OnClientConnect = [this](TObject*, TAServerClientSocket* Client) {
        if (OnClientConnect)
            OnClientConnect(this, InfoOf(Client));
    };
    const auto event = [](TObject*, TAServerClientSocket* Client) {
        if (TAConfigClientInfo* info = InfoOf(Client))
            info->HandleSocketEvent();
    };
    // Read and write both go to HandleSocketEvent, so a stalled transfer resumes when the socket
    // can move data again.
    socket_->OnClientRead = event;
    socket_->OnClientWrite = event;
    socket_->OnClientDisconnect = [this](TObject*, TAServerClientSocket* Client) {
        TAConfigClientInfo* info = InfoOf(Client);
        if (!info)
            return;
        // The draft is removed before the user handler runs, and UserData is cleared before the
        // delete so that no later event reaches the deleted record.
        info->CloseFile();
        if (OnClientDisconnect)
            OnClientDisconnect(this, info);
        Client->UserData = nullptr;
        Forget(info);
    };
    socket_->OnError = [this](TObject*, TASocketError, int, const std::string& ErrorText, TAServerClientSocket* Client) {
        if (OnError)
            OnError(this, seGeneralError, ErrorText, Client ? InfoOf(Client) : nullptr);
    };
    socket_->OnListen = [this](TObject*) {
        if (OnListen)
            OnListen(this);
    };
}

TARemoteConfigServer::~TARemoteConfigServer()
{
    // The socket is closed before the remaining records are deleted, so no event can reach a
    // deleted record.
    socket_->Close();
    DeleteRemainingClients();
}

bool TARemoteConfigServer::Active() const { return socket_->Active(); }

void TARemoteConfigServer::SetActive(bool Value)
{
    // UseIp takes effect only here, when the server is activated.
    socket_->UseIp = UseIp;
    socket_->SetActive(Value);
    if (!Value)
        DeleteRemainingClients(); // the server socket drops its connections without an event
}

int TARemoteConfigServer::Port() const { return socket_->Port; }

void TARemoteConfigServer::SetPort(int Value) { socket_->Port = Value; }

int TARemoteConfigServer::NumClients() const { return socket_->NumClients(); }

std::string TARemoteConfigServer::DataDirectory() const
{
    std::lock_guard lock(settingsLock_);
    return dataDirectory_;
}

void TARemoteConfigServer::SetDataDirectory(const std::string& Value)
{
    std::lock_guard lock(settingsLock_);
    dataDirectory_ = Value;
}

std::string TARemoteConfigServer::TempDirectory() const
{
    std::lock_guard lock(settingsLock_);
    return tempDirectory_;
}

void TARemoteConfigServer::SetTempDirectory(const std::string& Value)
{
    std::lock_guard lock(settingsLock_);
    tempDirectory_ = Value;
}

int TARemoteConfigServer::BackupLevel() const
{
    std::lock_guard lock(settingsLock_);
    return backupLevel_;
}

void TARemoteConfigServer::SetBackupLevel(int Value)
{
    std::lock_guard lock(settingsLock_);
    backupLevel_ = Value;
}

std::unique_ptr<TStringList> TARemoteConfigServer::PathAliases() const
{
    // The copy is made under the lock, so the caller holds a list no setter can change.
    auto aliases = std::make_unique<TStringList>();
    std::lock_guard lock(settingsLock_);
    aliases->Assign(pathAliases_);
    return aliases;
}

void TARemoteConfigServer::SetPathAliases(const TStrings& Value)
{
    std::lock_guard lock(settingsLock_);
    pathAliases_.Assign(Value);
}

TAConfigClientInfo* TARemoteConfigServer::InfoOf(TAServerClientSocket* Client)
{
    // Null for a socket whose record was already forgotten or was never attached.
    return static_cast<TAConfigClientInfo*>(Client->UserData);
}

void TARemoteConfigServer::Forget(TAConfigClientInfo* Info)
{
    {
        std::lock_guard lock(clientsLock_);
        // The record is taken out under the lock but deleted after it, so other connections do not
        // wait on the delete.
        clients_.erase(Info);
    }
    delete Info;
}

void TARemoteConfigServer::DeleteRemainingClients()
{
    std::set<TAConfigClientInfo*> remaining;
    {
        std::lock_guard lock(clientsLock_);
        // Swapping empties the set at once; records already removed by Forget are not in it, so
        // none is deleted twice.
        remaining.swap(clients_);
    }
    for (TAConfigClientInfo* info : remaining)
        delete info;
}
