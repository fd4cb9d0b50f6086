#pragma once
// TARemoteConfigServer: the server side of the remote-configuration protocol. A client logs in,
// then reads files of the server's folders (GET), replaces them (POST), lists them (STAT), runs
// named commands (CMD) and reads named properties (PROP), one CR LF line per command, over TCP
// (port 14000). Each connection runs on a thread of its own (the server socket's thread-blocking
// mode), so the events of several connections may run at once; handlers that share data lock it.
//
// The handlers are set before the server is made active: connection threads read them without a
// lock. The folders, the aliases and the backup level may change at any time; each connection
// keeps the ones it was accepted with.
//
// Names from the network stay inside the data folder or the folder of an alias ("<alias>name"):
// anything that would lead elsewhere is "+ERR Invalid Filename". Without an OnLoginUser handler
// no login succeeds. An upload is written to a draft file and moved into place only once it is
// complete, so a dropped connection changes nothing.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/Aserversocket.h"
#include "os/Files.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

class TARemoteConfigServer;

// Only seGeneralError is reported (the socket layer's own codes are not passed on).
enum TAConfigServerError { seGeneralError = 1 };

// The connection states.
constexpr uint8_t csLoginRequired = 1;
constexpr uint8_t csLoggedIn = 2;
constexpr uint8_t csSendingFile = 3;
constexpr uint8_t csReceivingFile = 4;

// A command line collected without CR LF may be this long; a longer one ends the connection.
constexpr size_t MaxConfigLineLength = 8192;

// What the server keeps of one connection, from its accept to its end. Its members are touched
// only on the connection's thread.
class TAConfigClientInfo {
public:
    TAConfigClientInfo(TARemoteConfigServer* Server, const std::string& TempDirectory, TAServerClientSocket* Socket,
                       int BackupLevel, const TStringList& PathAliases, const std::string& DataDirectory);
    // Closes a transfer and removes an unfinished upload's draft.
    ~TAConfigClientInfo();
    TAConfigClientInfo(const TAConfigClientInfo&) = delete;
    TAConfigClientInfo& operator=(const TAConfigClientInfo&) = delete;

    TAServerClientSocket* Socket;
    TARemoteConfigServer* Server;
    std::string TempDirectory;
    std::string DataDirectory;
    std::unique_ptr<TStringList> PathAliases;
    uint8_t State = csLoginRequired;
    std::string UserName;
    std::string Password;
    std::string Workstation;
    std::string Reply = "+OK Send Login";
    std::string Line; // received text not yet executed (also whole further commands)
    std::string FileName;
    std::string TempFileName;
    std::unique_ptr<TReadOnlyFile> SourceFile; // the file a GET sends
    std::FILE* UploadFile = nullptr;           // the draft a POST writes
    int64_t FileSize = 0;
    int64_t Position = 0;
    int BackupLevel;
    int32_t FileDate = 0;

    // A read or write event of the connection.
    void HandleSocketEvent();
    // Executes the command in Line (up to its CR LF), sets Reply; the command id.
    uint8_t DispatchCommand(const std::string& CommandLine);
    // "login" 2, "get" 3, "post" 4, "quit" 5, "stat" 6, "cmd" 7, "prop" 8, anything else 1.
    static uint8_t GetCommandId(const std::string& Word);
    // The tokens of a command line: trimmed; a token in double quotes may hold blanks.
    static std::unique_ptr<TStringList> SplitParameters(const std::string& CommandLine);
    // The full path of a name from the network; empty when it would lie outside the data folder
    // or the alias's folder.
    std::string BuildPath(const std::string& Name) const;
    void SendFileData();
    void ReceiveFileData();
    // Ends a transfer: closes the file and removes an upload's draft.
    void CloseFile();

private:
    // The folder a name from the network starts in (DataDirectory, or its alias's folder; empty
    // for an alias not listed) and, in Rest, the name within it.
    std::string BaseFolder(const std::string& Name, std::string& Rest) const;
    void Login(const TStringList& Tokens);
    void Get(const TStringList& Tokens);
    void Post(const TStringList& Tokens);
    void Stat(const TStringList& Tokens);
    void Command(const TStringList& Tokens);
    void Property(const TStringList& Tokens);
    // Moves the complete upload into place; the reply.
    std::string FinishUpload();
    void SendReply(const std::string& Text);
    bool SendAll(const std::string& Data);

    bool headerSent_ = false; // a GET's header is out
};

using TAConfigClientEvent = std::function<void(TObject* Sender, TAConfigClientInfo* Client)>;
using TAConfigErrorEvent = std::function<void(TObject* Sender, TAConfigServerError Error, const std::string& ErrorText,
                                              TAConfigClientInfo* Client)>;
using TAConfigDebugEvent = std::function<void(TObject* Sender, const std::string& Topic, const std::string& Data,
                                              TAConfigClientInfo* Client)>;
using TAConfigLoginEvent =
    std::function<void(TObject* Sender, const std::string& Workstation, const std::string& UserName,
                       const std::string& Password, TAConfigClientInfo* Client, bool& Accept)>;
using TAConfigCommandEvent = std::function<void(TObject* Sender, const std::string& Command, const std::string& Data,
                                                TAConfigClientInfo* Client, bool& Done)>;
using TAConfigPropertyEvent = std::function<void(TObject* Sender, const std::string& Name, std::string& Data,
                                                 TAConfigClientInfo* Client)>;

class TARemoteConfigServer : public TComponent {
public:
    explicit TARemoteConfigServer(TComponent* Owner);
    // Closes every connection first.
    ~TARemoteConfigServer() override;

    bool Active() const;
    void SetActive(bool Value);
    int Port() const;
    void SetPort(int Value);
    int NumClients() const;
    std::string DataDirectory() const;
    void SetDataDirectory(const std::string& Value);
    // Empty: the folder of the file an upload replaces.
    std::string TempDirectory() const;
    void SetTempDirectory(const std::string& Value);
    int BackupLevel() const;
    void SetBackupLevel(int Value);
    // "alias=folder" lines; read as a copy, so that a change always goes through the setter.
    std::unique_ptr<TStringList> PathAliases() const;
    void SetPathAliases(const TStrings& Value);

    bool AuthRequired = false; // kept for the caller; a login is always required
    // The local address to listen on; empty for all.
    std::string UseIp;

    TNotifyEvent OnListen;
    TAConfigClientEvent OnAccept;
    TAConfigClientEvent OnClientConnect;
    TAConfigClientEvent OnClientDisconnect;
    TAConfigErrorEvent OnError;
    TAConfigDebugEvent OnDebug;
    TAConfigLoginEvent OnLoginUser;
    TAConfigCommandEvent OnCommand;
    TAConfigPropertyEvent OnProperty;

private:
    friend class TAConfigClientInfo;

    static TAConfigClientInfo* InfoOf(TAServerClientSocket* Client);
    void Forget(TAConfigClientInfo* Info);
    void DeleteRemainingClients();

    TAServerSocket* socket_;
    mutable std::mutex settingsLock_; // the settings a connection copies when it is accepted
    std::string dataDirectory_;
    std::string tempDirectory_;
    int backupLevel_ = 0;
    TStringList pathAliases_;
    std::mutex clientsLock_;
    std::set<TAConfigClientInfo*> clients_; // records of the open connections
    std::mutex replaceLock_;                // one upload at a time is moved into place
};
