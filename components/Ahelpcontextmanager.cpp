/*
 * Stores the help context IDs of a form's components in a file of fixed-header records, one record
 * per form name, at design time. Save, Load and Reset each need design mode, a form as owner and a
 * Yes from the user, and Save and Load also need FileName. Save numbers the components that lack
 * an ID and rewrites the whole file through a temporary copy. Load fills missing IDs from the
 * matching record, and Reset clears every ID. All three end in HandOver, which lets a Primary
 * manager pass its FileName and Application to the managers on other open forms.
 */
#include "Ahelpcontextmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "rtl/Strings.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/TypInfo.h"

namespace {

// Header layout: Application at 0, FormName at 50, FormClass at 100 (50 bytes each), Caption at
// 150 (102 bytes), HelpContext at 252, then the data length at 256. Both integers are
// little-endian, and the data bytes follow.
constexpr size_t HeaderSize = 260;

struct TRecord {
    std::string Application, FormName, FormClass, Caption;
    int32_t HelpContext = 0;
    std::string Data;
};

void PutText(std::string& Header, size_t Offset, size_t Size, const std::string& Text)
{
    // Text is cut to Size − 1 bytes so the zero-filled header keeps at least one zero byte, which
    // GetText uses to find the end.
    const std::string cut = TruncateUtf8(Text, Size - 1);
    std::memcpy(&Header[Offset], cut.data(), cut.size());
}

void PutInt(std::string& Header, size_t Offset, int32_t Value)
{
    // Little-endian: 0x01020304 is stored as bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        Header[Offset + i] = static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
}

std::string GetText(const std::string& Header, size_t Offset, size_t Size)
{
    // A field with no zero byte is returned whole, all Size bytes.
    const std::string field = Header.substr(Offset, Size);
    return field.substr(0, field.find('\0'));
}

int32_t GetInt(const std::string& Header, size_t Offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(Header[Offset + i])) << (8 * i);
    return static_cast<int32_t>(value);
}

std::string Encode(const TRecord& Record)
{
    std::string header(HeaderSize, '\0');
    PutText(header, 0, 50, Record.Application);
    PutText(header, 50, 50, Record.FormName);
    PutText(header, 100, 50, Record.FormClass);
    PutText(header, 150, 102, Record.Caption);
    PutInt(header, 252, Record.HelpContext);
    PutInt(header, 256, static_cast<int32_t>(Record.Data.size()));
    return header + Record.Data;
}

// The records of a file; false when it cannot be read or is damaged (a record cut short).
bool ReadRecords(const std::string& FileName, std::vector<TRecord>& Records)
{
    // Records are appended to. On damage the records read before it stay in the vector, and an
    // empty file returns true with none.
    std::ifstream file(FileName, std::ios::binary);
    if (!file)
        return false;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    size_t offset = 0;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < HeaderSize)
            return false;
        const std::string header = bytes.substr(offset, HeaderSize);
        const int32_t length = GetInt(header, 256);
        // A negative length, or one longer than the bytes left, marks the file as damaged.
        if (length < 0 || static_cast<size_t>(length) > bytes.size() - offset - HeaderSize)
            return false;
        Records.push_back({GetText(header, 0, 50), GetText(header, 50, 50), GetText(header, 100, 50),
                           GetText(header, 150, 102), GetInt(header, 252),
                           bytes.substr(offset + HeaderSize, static_cast<size_t>(length))});
        offset += HeaderSize + static_cast<size_t>(length);
    }
    return true;
}

int32_t IdOf(TComponent* Component)
{
    // HelpContext is used when the component publishes it; otherwise the ID lives in Tag.
    return IsPublishedProp(Component, "HelpContext") ? GetOrdProp(Component, "HelpContext")
                                                     : static_cast<int32_t>(Component->Tag);
}

void SetId(TComponent* Component, int32_t Id)
{
    if (IsPublishedProp(Component, "HelpContext"))
        SetOrdProp(Component, "HelpContext", Id);
    else
        Component->Tag = Id;
}

// The file name with its extension and its dot replaced by "$$$" ("help.ctx" gives "help$$$").
std::string TemporaryName(const std::string& FileName)
{
    const size_t slash = FileName.rfind('/');
    const size_t dot = FileName.rfind('.');
    // A dot counts only after the last slash, so "dir.v/help" gives "dir.v/help$$$".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? FileName.substr(0, dot) : FileName) + "$$$";
}

// Data in a new file of that name. A leftover of an interrupted save goes first; the file is
// made exclusively, so that a link put in its place is never written through.
bool WriteNewFile(const std::string& FileName, const std::string& Data)
{
    std::remove(FileName.c_str());
    std::FILE* out = std::fopen(FileName.c_str(), "wbx");
    if (!out)
        return false;
    const bool written = std::fwrite(Data.data(), 1, Data.size(), out) == Data.size();
    // Any failed write or close removes the partial file, so a later rename never installs it.
    if (std::fclose(out) != 0 || !written) {
        std::remove(FileName.c_str());
        return false;
    }
    return true;
}

} // namespace

TCustomForm* TAHelpContextManager::Form() const { return dynamic_cast<TCustomForm*>(Owner()); }

bool TAHelpContextManager::Confirm(const std::string& Text, const std::string& Caption) const
{
    // The No button is the default.
    return MessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Depth first, each component before its children. An unnamed component and the manager itself are
// skipped together with everything under them.
template <class F>
void TAHelpContextManager::Walk(TComponent* Owner, const F& Visit)
{
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        TComponent* component = Owner->Components(i);
        if (component->Name().empty() || component == this)
            continue;
        Visit(component);
        Walk(component, Visit);
    }
}

void TAHelpContextManager::Save()
{
    TCustomForm* form = Form();
    if (!Designing() || FileName.empty() || !form ||
        !Confirm("Save to Context File '" + FileName + "' ?", "Save ?"))
        return;
    // The form's own HelpContext goes in when positive, BaseValue otherwise.
    TRecord record{Application, form->Name(), form->ClassName(), form->Caption(),
                   form->HelpContext > 0 ? form->HelpContext : BaseValue, ""};
    // Every positive ID is collected first, so a new number never repeats one that appears later
    // in the walk.
    std::set<int32_t> used;
    Walk(form, [&](TComponent* component) {
        if (IdOf(component) > 0)
            used.insert(IdOf(component));
    });
    // Example: BaseValue 1000, Increment 10 and 1010 in use give the first unnumbered component
    // 1020 and the next 1030. These numbers go into the record only; the components keep their own
    // values.
    int32_t next = BaseValue + Increment;
    Walk(form, [&](TComponent* component) {
        int32_t id = IdOf(component);
        if (id <= 0) {
            while (used.count(next))
                next += Increment;
            id = next;
            next += Increment;
        }
        // Entry format: Name.Class."Caption".id, ended by a tab.
        record.Data += component->Name() + "." + component->ClassName() + ".\"" + GetStrProp(component, "Caption") +
                       "\"." + std::to_string(id) + "\t";
    });

    // The old file is replaced only by a complete new one; a damaged one is left as it is.
    std::vector<TRecord> records;
    std::ifstream existing(FileName, std::ios::binary);
    // A missing file simply gives no records, but an existing one that cannot be read whole stops
    // the save before anything is written.
    if (existing && !ReadRecords(FileName, records))
        return;
    existing.close();
    std::string contents;
    // An older record for the same form name is dropped whatever its Application, and the new one
    // goes last.
    for (const TRecord& old : records)
        if (old.FormName != record.FormName)
            contents += Encode(old);
    contents += Encode(record);
    const std::string temporary = TemporaryName(FileName);
    if (!WriteNewFile(temporary, contents))
        return;
    // On failure the temporary file goes and the old file stays as it was.
    if (std::rename(temporary.c_str(), FileName.c_str()) != 0) {
        std::remove(temporary.c_str());
        return;
    }
    HandOver(false);
}

void TAHelpContextManager::Load(bool Apply)
{
    TCustomForm* form = Form();
    if (!Designing() || FileName.empty() || !form ||
        !Confirm("Load from Context File '" + FileName + "' ?", "Load ?"))
        return;
    std::vector<TRecord> records;
    ReadRecords(FileName, records); // a damaged file gives the records before the damage
    for (const TRecord& record : records) {
        // Only the first record matching both Application and the form's name is used. With Apply
        // false, Load reads the file but changes no ID.
        if (record.Application != Application || record.FormName != form->Name())
            continue;
        if (Apply) {
            // A positive ID already on the form is kept.
            if (form->HelpContext <= 0)
                form->HelpContext = record.HelpContext;
            LoadControls(form, record.Data);
        }
        break;
    }
    HandOver(false);
}

void TAHelpContextManager::LoadControls(TComponent* Owner, const std::string& Data)
{
    Walk(Owner, [&](TComponent* component) {
        const std::string key = component->Name() + "." + component->ClassName() + ".";
        // Searching for a tab before the key avoids matching a key inside another entry's name;
        // only the first entry has no tab before it.
        size_t start = Data.find("\t" + key);
        if (start != std::string::npos)
            start += 1 + key.size();
        else if (Data.compare(0, key.size(), key) == 0) // the very first entry
            start = key.size();
        else
            return;
        const std::string entry = Data.substr(start, Data.find('\t', start) - start);
        // The ID follows the last dot, so a caption with dots still parses: "O.K.".1020 gives
        // 1020. Text that is not a number gives 0.
        const int32_t id = StrToIntDef(entry.substr(entry.rfind('.') + 1), 0);
        if (IdOf(component) <= 0)
            SetId(component, id);
    });
}

void TAHelpContextManager::Reset()
{
    TCustomForm* form = Form();
    if (!Designing() || !form || !Confirm("Reset all Context ID's", "Reset ?"))
        return;
    form->HelpContext = 0;
    // Components skipped by Walk keep their IDs.
    Walk(form, [](TComponent* component) { SetId(component, 0); });
    HandOver(true);
}

void TAHelpContextManager::HandOver(bool Deeper)
{
    // Only a Primary manager hands over.
    if (!Primary)
        return;
    // Without a form owner, own is empty, so only forms with an empty name are skipped.
    const std::string own = Form() ? Form()->Name() : "";
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* other = Screen->Forms(i);
        if (other->Name() == own)
            continue;
        const auto copy = [this](TComponent* component) {
            if (auto* manager = dynamic_cast<TAHelpContextManager*>(component)) {
                manager->FileName = FileName;
                manager->Application = Application;
            }
        };
        // Deeper reaches managers at any depth below the other forms; otherwise only managers
        // owned directly by each form are updated.
        if (Deeper) {
            Walk(other, copy);
        } else {
            for (int k = 0; k < other->ComponentCount(); ++k)
                copy(other->Components(k));
        }
    }
}
