// Composing a message: attachments, the part tree for the bodies and attachments, the body
// parts and the header fields written from the properties.

#include <utility>

#include "mail/Arfc822converter.h"
#include "mail/Message.h"
#include "mail/MessageText.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"

namespace {

// Any character outside "!" to "<", ">" to "~", TAB, blank, CR and LF.
bool NeedsQuoting(const std::string& Text)
{
    for (const char c : Text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Example: "a=b" gives true, as "=" (61) is in neither range, so UpdateBody writes such
        // text quoted-printable.
        if (!((u >= 33 && u <= 60) || (u >= 62 && u <= 126) || c == '\t' || c == ' ' || c == '\r' || c == '\n'))
            return true;
    }
    return false;
}

// Joins the encoded addresses of one type with ", "; the result is empty when there are none,
// which makes UpdateHeader drop the field.
std::string JoinedAddresses(const TARfc822Recipients& Recipients, TARfc822AddressType Type)
{
    std::string s;
    for (int i = 0; i < Recipients.Count(); ++i)
        if (Recipients.Items(i)->Type == Type)
            s += (s.empty() ? "" : ", ") + Recipients.Items(i)->Address().EncodedAddress();
    return s;
}

} // namespace

TARfc822Header& TARfc822Message::GetHeader()
{
    // Outside Designing() each call first writes the properties into the header, overwriting
    // anything set directly in those fields.
    if (!Designing())
        UpdateHeader();
    return header_;
}

void TARfc822Message::SetFrom(TARfc822OrigAddress& Value)
{
    // Only the four parts are copied into the existing Originator address.
    TARfc822Address& from = Originator.Address();
    from.SetAlias(Value.Address().Alias());
    from.SetDomain(Value.Address().Domain());
    from.SetFullName(Value.Address().FullName());
    from.SetComment(Value.Address().Comment());
}

void TARfc822Message::AddAttachment(const std::string& FileName, const std::string& Name, const std::string& ContentType,
                                    const std::string& Encoding)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // used; "C:\docs\a.pdf" gives "a.pdf".
    const std::string name = Name.empty() ? FileName.substr(FileName.find_last_of("/\\") + 1) : Name;
    attachments_.Add(name + "=" + FileName + ";" + ContentType + ";" + Encoding);
}

void TARfc822Message::CreateBodyStructure()
{
    BodyStructure.Clear();
    auto add = [&](int Id, int ParentId, const char* Content) {
        TARfc822Part* part = BodyStructure.Add();
        part->Id = Id;
        part->ParentId = ParentId;
        if (Content != nullptr)
            part->Content.SetContent(Content);
        return part;
    };
    // Plain text from the HTML body when only that is given.
    auto plainFromHtml = [&] {
        // Body is filled before the parts are added, so UpdateBodyPart below takes it as the plain
        // part; a Body already given is left alone.
        if (HtmlBody.Count() == 0 || Body.Count() > 0)
            return;
        // The converter's HTML decoding line by line, so that the line breaks made from <br> and
        // <p> stay (decoding the text whole drops every line end).
        TARfc822Converter converter(nullptr);
        TStringList lines;
        lines.SetText(ExtractHtmlText(HtmlBody.Text(), true));
        for (int i = 0; i < lines.Count(); ++i)
            Body.Add(converter.DecodeHtml(lines.Strings(i)));
    };
    const bool attachments = attachments_.Count() > 0;
    const bool html = HtmlBody.Count() > 0;
    int firstAttachment = 0;
    // Four layouts: one plain part; alternative(plain, HTML); mixed(plain, attachments);
    // mixed(alternative(plain, HTML), attachments). The two indexes name the plain and HTML
    // leaves, or -1 where there is none.
    if (!attachments && !html) {
        add(1, 0, nullptr);
        BodyPartIndex = 0, HtmlPartIndex = -1;
    } else if (!attachments) {
        plainFromHtml();
        // The trailing ";" leaves one empty parameter item, which is skipped when the header is
        // written.
        add(1, 0, "multipart/alternative;");
        add(2, 1, nullptr);
        add(3, 1, nullptr);
        BodyPartIndex = 1, HtmlPartIndex = 2;
    } else if (!html) {
        add(1, 0, "multipart/mixed;");
        add(2, 1, nullptr);
        BodyPartIndex = 1, HtmlPartIndex = -1;
        firstAttachment = 3;
    } else {
        plainFromHtml();
        add(1, 0, "multipart/mixed;");
        add(2, 1, "multipart/alternative;");
        add(3, 2, nullptr);
        add(4, 2, nullptr);
        BodyPartIndex = 2, HtmlPartIndex = 3;
        firstAttachment = 5;
    }
    // Fills the body leaves before any attachment part is appended after them.
    UpdateBodyPart();
    for (int i = 0; attachments && i < attachments_.Count(); ++i) {
        const std::string item = attachments_.Strings(i);
        const size_t equals = item.find('=');
        const size_t semicolon = equals == std::string::npos ? std::string::npos : item.find(';', equals + 1);
        // An item with no name before "=", or no file before the first ";", is skipped; its Id
        // still goes unused, because Ids follow the list index.
        if (equals == std::string::npos || equals < 1 || semicolon == std::string::npos || semicolon < equals + 2)
            continue;
        const std::string rest = item.substr(semicolon + 1);
        const size_t next = rest.find(';');
        const std::string type = rest.substr(0, next);
        const std::string encoding = next == std::string::npos ? "" : rest.substr(next + 1);
        // Every attachment hangs off part 1. Example: "a.pdf=/tmp/a.pdf;application/pdf;base64"
        // gives FileName a.pdf, SourceFileName /tmp/a.pdf, that type and base64; an empty type or
        // encoding gets a default.
        TARfc822Part* part = add(firstAttachment + i, 1, nullptr);
        part->FileName = item.substr(0, equals);
        part->SourceFileName = item.substr(equals + 1, semicolon - equals - 1);
        part->Content.SetType(type.empty() ? "application/octed-stream" : type);
        part->Content.SetEncoding(encoding.empty() ? "base64" : encoding);
        part->Content.AttributeList.Add(ParameterItem("Name", part->FileName));
    }
}

void TARfc822Message::UpdateBody(TStringList& Text, int& Index, const char* ContentType)
{
    if (Index >= BodyStructure.Count())
        return;
    // With no part yet, one is put first with an Id above any in use, unless the text is empty.
    if (Index < 0) {
        if (Text.Count() == 0)
            return;
        int id = 1;
        for (int i = 0; i < BodyStructure.Count(); ++i)
            if (BodyStructure.Items(i)->Id >= id)
                id = BodyStructure.Items(i)->Id + 1;
        Index = 0;
        BodyStructure.Insert(0)->Id = id;
    }
    TARfc822Part& part = *BodyStructure.Items(Index);
    // A part without a source file was composed here; either way, its data now comes from Text.
    const bool composed = part.SourceFileName.empty();
    part.SetData(Text);
    part.Type = ptMime;
    part.SourceFileName.clear();
    // A loaded part keeps the parameters of its type, its character set above all: the body's
    // text is in that set.
    if (!SameText(Trim(part.Content.Type()), ContentType))
        part.Content.SetContent(ContentType);
    // Example: in a composed part without a charset, a body containing "é" gets utf-8 if the text
    // is valid UTF-8 (iso-8859-1 otherwise) and is encoded quoted-printable; plain ASCII without
    // "=" stays 7bit.
    const bool eightBit = NeedsQuoting(Text.Text());
    if (composed && eightBit && part.Content.GetAttribute("charset").empty())
        part.Content.SetAttribute("charset", IsValidUtf8(Text.Text()) ? "utf-8" : "iso-8859-1");
    part.Content.SetEncoding(eightBit ? "quoted-printable" : "7bit");
    // The earlier position, size and line count no longer describe the data.
    part.StartPos = part.Size = 0;
    part.Lines = 0;
}

void TARfc822Message::UpdateBodyPart()
{
    UpdateBody(Body, BodyPartIndex, "text/plain");
    UpdateBody(HtmlBody, HtmlPartIndex, "text/html");
}

void TARfc822Message::UpdateHeader()
{
    header_.SetValueByName("Subject", EncodeRfc2047Text(Subject));
    header_.SetValueByName("Date", Date.Rfc822Date());
    header_.SetValueByName("From", Originator.Address().EncodedAddress());
    header_.SetValueByName("X-Envelope-From", EnvelopeFrom);
    // Every X-Envelope-To copy is removed, then one field is added for each EnvelopeTo line.
    header_.DeleteFieldValues("X-Envelope-To");
    for (int i = 0; i < EnvelopeTo.Count(); ++i)
        header_.AddFieldValue("X-Envelope-To", EnvelopeTo.Strings(i));
    header_.SetValueByName("To", JoinedAddresses(Recipients, atTo));
    header_.SetValueByName("Cc", JoinedAddresses(Recipients, atCc));
    // The property itself keeps "1.0" afterwards.
    if (MimeVersion.empty())
        MimeVersion = "1.0";
    header_.SetValueByName("Mime-Version", MimeVersion);
    header_.SetValueByName("Message-Id", MessageId);
    for (int i = 0; i < RouteList.Count(); ++i) {
        TARfc822Route& route = *RouteList.Items(i);
        // A negative Index marks a route not yet in the header: it is inserted at its list
        // position, capped at the header's end, and the new Index keeps a later call from adding
        // it twice.
        if (route.Index < 0)
            header_.InsertFieldValue(std::min(i, header_.Count()), "Received", route.GetRoute(true));
        route.Index = i;
    }
    // The loader reads the first of each: a second copy (of a damaged message) would change
    // how the saved message reads.
    for (const char* name : {"Content-Type", "Content-Transfer-Encoding"}) {
        bool first = true;
        for (int i = 0; i < header_.Count(); ++i)
            if (SameText(header_.GetFieldName(i), name) && !std::exchange(first, false))
                header_.Delete(i--);
    }
    if (BodyStructure.Count() > 0) {
        const TARfc822Part& first = *BodyStructure.Items(0);
        const bool single = BodyStructure.Count() == 1;
        const bool plain = first.Content.Encoding() == "7bit" && first.Content.Content() == "text/plain";
        const bool multipartHeader = LowerCase(header_.GetValueByName("Content-Type")).rfind("multipart/", 0) == 0;
        // The first part's type is written only when the header can't stand for it: a single part
        // other than exactly 7bit "text/plain" (a charset parameter already differs), or several
        // parts under a header not yet multipart. A multipart type gets no
        // Content-Transfer-Encoding.
        if ((single && !plain) || (!single && !multipartHeader)) {
            header_.SetValueByName("Content-Type", first.Content.Content());
            if (first.Content.Content().rfind("multipart/", 0) != 0)
                header_.SetValueByName("Content-Transfer-Encoding", first.Content.Encoding());
        }
    }
    header_.ArrangeFields();
}
