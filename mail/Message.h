#pragma once
// One RFC 822/MIME message file: loading (header, multipart structure, uuencoded blocks, text and
// HTML bodies, recipients, trace fields), optionally from the message loop with progress and
// cancel, and saving (header lines broken at MaxLineLength, parts with boundaries), plus the
// composition of a new message from its bodies and attachments.
//
// A load reads the file once into memory and records byte ranges; parts are decoded on demand.
// Multipart nesting is followed to a depth of 32; deeper containers are kept as plain parts.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "mail/MailAddress.h"
#include "mail/MailDateTime.h"
#include "mail/MailRoute.h"
#include "mail/MessageHeader.h"
#include "mail/MessagePart.h"
#include "rtl/Component.h"
#include "rtl/StringList.h"

class TStream;
class TFileStream;
class TTimer;

using TARfc822ProgressEvent = std::function<void(TObject* Sender, int Index)>;

class TARfc822Message : public TComponent {
public:
    explicit TARfc822Message(TComponent* Owner);
    ~TARfc822Message() override;

    std::string Subject;
    std::string MessageId;
    std::string MimeVersion;
    std::string EnvelopeFrom;
    bool AsyncLoad = false; // Load returns at once; the message loop loads
    int MaxLineLength = 80;
    int BodyPartIndex = 0;
    int HtmlPartIndex = 0;
    TStringList Body;
    TStringList HtmlBody;
    TStringList EnvelopeTo;
    TARfc822DateTime Date;
    TARfc822OrigAddress Originator{nullptr};
    TARfc822Recipients Recipients{this};
    TARfc822RouteList RouteList{this};
    TARfc822PartList BodyStructure{this};
    TNotifyEvent OnFileLoaded, OnFileSaved, OnFileError;
    TARfc822ProgressEvent OnProgress;

    int64_t Size() const { return size_; }
    const std::string& FileName() const { return fileName_; }
    // The header fields, written from the properties first.
    TARfc822Header& GetHeader();
    void SetHeader(const TStrings& Value) { header_.Assign(Value); }
    void SetFrom(TARfc822OrigAddress& Value);

    void Init();
    // With AsyncLoad the timer loads the file after Load has returned; a later Load, of either
    // kind, takes the place of a load still waiting. From an event of a running load only an
    // asynchronous Load is taken (it cancels the running one); any other load returns false.
    bool Load(const std::string& FileName);
    // While an asynchronous load waits for the timer, its file is loaded instead of Stream (the
    // timer's load still follows).
    bool LoadRfc822File(TStream& Stream);
    void Cancel();
    // Writes the message through a new file in the same folder, renamed over FileName.
    bool Save(const std::string& FileName);
    bool Save(TStream& Stream);
    bool SaveRfc822Header(TStream& Stream);
    bool SaveRfc822Parts(TStream& Stream, int ParentNumber, const std::string& Boundary);
    std::string FindFieldValue(const std::string& Name, bool SearchBody);

    // Composition.
    void AddAttachment(const std::string& FileName, const std::string& Name, const std::string& ContentType,
                       const std::string& Encoding);
    void ClearAttachments() { attachments_.Clear(); }
    void CreateBodyStructure();
    void UpdateBodyPart();
    void UpdateHeader();

private:
    struct Scan;
    void Progress(Scan& State, size_t Position);
    int FindParts(Scan& State, size_t& Position, const std::string& Boundary, int ParentId, int Depth);
    // Records a uuencoded block at Position; BeforeAdd runs just before its part is added.
    bool FindUUCodePart(Scan& State, size_t& Position, int Id, int ParentId, const std::function<void()>& BeforeAdd);
    void ScanPlainBody(Scan& State, size_t Position, const std::string& Type, const std::string& Encoding,
                       const std::string& Disposition);
    TARfc822Part* AddPart(int Id, int ParentId, TARfc822PartType Type);
    std::string DecodedBody(const TARfc822Part& Part);
    void UpdateBody(TStringList& Text, int& Index, const char* ContentType);
    void OnTimer(TObject* Sender);
    std::string NewBoundary(int ParentNumber) const;

    TARfc822Header header_;
    // The value each loaded header line was read from, by the line as decoded: a line still
    // unchanged when the message is saved is written as it was read.
    std::map<std::string, std::string> rawValues_;
    TStringList attachments_;
    std::string fileName_;
    int64_t size_ = 0;
    bool loading_ = false;
    bool cancelRequested_ = false;
    std::unique_ptr<TFileStream> pending_; // the file of a load waiting for the timer
    std::string pendingName_;
    TTimer* timer_;
};
