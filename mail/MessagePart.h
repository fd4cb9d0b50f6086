#pragma once
// One part of a message: a MIME body part, a uuencoded block found in a plain body, or a part
// composed in memory. A part read from a file records where its bytes lie in the message file
// and reads or decodes them on demand; a composed part holds text lines, a data block, or the
// name of a file to attach. The tree of parts is given by Id and ParentId.

#include <cstdint>
#include <string>

#include "mail/Arfc822converter.h"
#include "mail/MailCollection.h"
#include "mail/MessageHeader.h"
#include "rtl/StringList.h"

class TStream;

enum TARfc822PartType { ptBinary, ptMime, ptUuCode };

class TARfc822Part : public TCollectionItem {
public:
    explicit TARfc822Part(TComponent* Owner = nullptr);
    std::string ClassName() const override { return "TARfc822Part"; }

    std::string FileName;       // of the part's content; never holds a folder
    std::string SourceFileName; // the file that holds the part's bytes, if any
    TStringList Data;           // text lines of a part composed in memory
    TARfc822Content Content;
    int64_t StartPos = 0; // offset of the part's data in SourceFileName
    int64_t Size = -1;    // length of the data; below 0: up to the end of the file (0 is empty)
    int Lines = 0;
    int Id = 0;
    int ParentId = 0;
    TARfc822PartType Type = ptBinary;

    void SetData(const TStrings& Lines) { Data.Assign(Lines); }
    // All the stream's bytes become the part's data block.
    void SetData(TStream& Stream);
    void ResetPosition() { readPosition_ = StartPos; }
    // Copies the properties and the data of another part; the read position starts over.
    void Assign(const TARfc822Part& Source);

    // Bytes of the part from the read position (0 at its end).
    int ReadBlock(TStream& Source, void* Buffer, int Count);
    int ReadBlock(void* Buffer, int Count);
    // The next line of the part, quoted-printable decoded when the part is so encoded.
    std::string ReadLine(TStream& Source);
    std::string ReadLine();

    // The part's data converted to DataType (rdtNone: its natural decoded form). False when the
    // source or target file cannot be opened.
    bool Export(const std::string& FileName, TARfc822DataType DataType);
    bool Export(TStream& Target, TARfc822DataType DataType);
    bool Export(TStrings& Lines, TARfc822DataType DataType);

private:
    int64_t readPosition_ = 0;
    std::string block_;
    bool hasBlock_ = false;
};

using TARfc822PartList = TCollection<TARfc822Part>;

// A name from a message made safe as a file name in a folder: no folder part, no control
// characters (they become "_"), not "." or "..", not a device name, at most 255 bytes (a longer
// name is cut, keeping a short extension).
std::string SafeFileName(const std::string& Name);
