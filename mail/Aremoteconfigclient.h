#pragma once
// TARemoteConfigClient: the client of the remote-configuration protocol (see
// Aremoteconfigserver.h). Each operation (download, upload, listing, synchronisation, command,
// property, or a queued batch of them) opens one connection, logs in, runs the request, sends QUIT
// and lets the server close the connection. One operation at a time: an operation called while
// the socket is open does nothing. Its events run where the socket fires them: on the thread that
// owns the socket's window (rmNonBlocking, the default) or on the socket's worker (rmThreadBlocking).
//
// Replies are collected until they are complete (a line, or a listing up to its "." line), however
// the network splits them. Names, commands and credentials holding CR, LF, NUL or a double quote
// are refused before anything is sent.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Aclientsocket.h"
#include "os/Files.h"
#include "rtl/Component.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

enum TAConfigClientCommand : uint8_t {
    ccNone,
    ccLogin,
    ccQuit,
    ccGet,
    ccStatus,
    ccPost,
    ccSyncronize,
    ccSyncStatus,
    ccSyncGet,
    ccSyncPost,
    ccCommand,
    ccProperty,
    ccNextBatch
};

enum TAConfigClientError {
    ceGeneralError = 1,
    ceFileError = 2,
    ceLoginFailed = 4,
    ceInvalidCommand = 6,
    ceTransferError = 7,
    ceInvalidFile = 8,
    ceCommandFailed = 9,
    ceInvalidProperty = 10
};

class TAConfigClientBatchInfo : public TObject {
public:
    TAConfigClientBatchInfo() = default;
    ~TAConfigClientBatchInfo() override = default;

    TAConfigClientCommand BatchCommand = ccNone;
    std::string Param1, Param2, Param3;
};

using TAConfigClientErrorEvent =
    std::function<void(TObject* Sender, TAConfigClientError Error, const std::string& ErrorText)>;
using TAConfigClientProgressEvent = std::function<void(TObject* Sender, int Index)>;
using TAConfigClientLoginEvent = std::function<void(TObject* Sender, std::string& UserName, std::string& Password)>;
using TAConfigClientTextEvent =
    std::function<void(TObject* Sender, const std::string& Direction, const std::string& Data)>;
using TAConfigClientStatusEvent = std::function<void(TObject* Sender, const std::string& Request,
                                                     const std::string& FileName, int Size, TDateTime DateTime)>;
using TAConfigClientMustSyncEvent = std::function<void(TObject* Sender, const std::string& FileName, int& Mode)>;
using TAConfigClientFileEvent = std::function<void(TObject* Sender, const std::string& FileName)>;

class TARemoteConfigClient : public TComponent {
public:
    explicit TARemoteConfigClient(TComponent* Owner);
    ~TARemoteConfigClient() override;

    bool BatchMode = false;
    std::string UserName;
    std::string Password;
    std::string TempDirectory; // empty: the folder of the file a download replaces
    std::string DataDirectory;
    TARunningMode SocketMode = rmNonBlocking;
    std::string ServerName; // empty: "localhost"
    int Port = 14000;

    bool Connected() const { return connected_; }
    bool Active() const { return socket_->Active(); }
    const std::string& Workstation() const { return workstation_; }
    TStringList& LocalStatusList() { return localStatusList_; }
    void SetLocalStatusList(const TStringList& Value) { localStatusList_.Assign(Value); }
    TStringList& RemoteStatusList() { return remoteStatusList_; }
    void SetRemoteStatusList(const TStringList& Value) { remoteStatusList_.Assign(Value); }
    TStringList& FileList() { return fileList_; }
    void SetFileList(const TStringList& Value) { fileList_.Assign(Value); }
    TStringList& PathAliases() { return pathAliases_; }

    TAConfigClientErrorEvent OnError;
    TAConfigClientProgressEvent OnProgress;
    TAConfigClientLoginEvent OnLogin;
    TAConfigClientTextEvent OnDebug;
    TAConfigClientStatusEvent OnStatus;
    TAConfigClientMustSyncEvent OnMustSync;
    TAConfigClientFileEvent OnSyncSuccess;
    TAConfigClientTextEvent OnProperty; // (Sender, property name, value)
    TNotifyEvent OnConnect, OnConnecting, OnDisconnect;
    TNotifyEvent OnLoginSuccess, OnPostSuccess, OnGetSuccess, OnCommandSuccess, OnBeginBatch, OnEndBatch;

    void Get(const std::string& Name);
    void Post(const std::string& Name);
    void Status(const std::string& Name);
    void Command(const std::string& Command, const std::string& Parameters);
    void Property(const std::string& Name);
    // Every FileList entry.
    void Syncronize(bool Get, bool Post);
    // One file: the server's FileName against the local file at LocalPath.
    void Syncronize(const std::string& LocalPath, const std::string& FileName, bool Get, bool Post);
    void AddBatchCommand(TAConfigClientCommand Command, const std::string& Param1, const std::string& Param2 = "",
                         const std::string& Param3 = "");
    void ClearBatch();
    void ExecuteBatch();
    void Cancel();

    // The local path of a name, inside DataDirectory or an alias's folder; empty when it would lie outside.
    std::string BuildPath(const std::string& Name) const;
    // -1: the server's copy is newer, 1: the local one is, 0: equal or nothing to do.
    int CompareStatus(const std::string& FileName, const std::string& LocalPath);
    void LoadLocalStatusList();

private:
    bool CreateTempFile();
    void SetFileDate(const std::string& Path);
    void DoProgress();
    void SendCommand(const std::string& Line);
    std::string HandleCommand(TAConfigClientCommand Command, const std::string& P1 = "", const std::string& P2 = "",
                              const std::string& P3 = "");
    std::string HandleNextBatchCommand();
    void DoOpen();
    void Start(TAConfigClientCommand Command, const std::string& Request);
    void SendFileData();
    void ReceiveFileData();
    void DispatchCommand();
    void HandleReply(const std::string& Text, bool Ok);
    // A POST or its data refused by the server (Text its reply).
    void UploadRefused(const std::string& Text);
    void ReadListing(const std::string& Text, bool UnderRequest);
    void ContinueSync(bool AfterTransfer);
    void StartSyncTransfer(int Mode);
    // Opens the local file of an upload, with its size and date; false when it cannot be read.
    bool OpenUpload(const std::string& Path);
    void CloseFile();
    // The local path of the current request (the single file of a synchronisation has its own).
    std::string RequestPath() const;
    // A text safe to put into a command line; otherwise OnError(Error, Text) and false.
    bool Acceptable(const std::string& Field, TAConfigClientError Error, const std::string& Text);

    TAClientSocket* socket_;
    std::string workstation_;
    std::string Request;
    std::string TempFileName;
    std::string SyncLocalPath;
    std::string SyncFileName;
    std::unique_ptr<TReadOnlyFile> uploadFile_;
    std::FILE* downloadFile_ = nullptr;
    int64_t FileSize = 0;
    int64_t Position = 0;
    int32_t FileDate = 0;
    int SyncIndex = 0;
    int BatchIndex = -1;
    int64_t ProgressTotal = 100;
    int64_t ProgressDone = 0;
    std::atomic<bool> connected_{false}; // read from any thread
    bool SyncGet = false;
    bool SyncPost = false;
    std::vector<std::unique_ptr<TAConfigClientBatchInfo>> batch_;
    TStringList localStatusList_;
    TStringList remoteStatusList_;
    TStringList fileList_;
    TStringList pathAliases_;
    uint8_t State = 0;
    TAConfigClientCommand CurrentCommand = ccNone;
    std::string received_;        // reply text not handled yet
    bool headerRead_ = false;     // a download's reply line has been read
    int64_t downloaded_ = 0;      // bytes of the download written
};
