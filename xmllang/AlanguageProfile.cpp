/*
 * Finds the profile files of languages, reads their parameters and forms, writes one form into an
 * XML or binary profile, and converts files between the two kinds. One TAXmlParser passed in by
 * the caller carries the XML tree. ResetParser clears it before each load or new tree, so nothing
 * from a file read earlier survives. Each write first reads the existing file (XML through the
 * parser, binary through ReadOldBinaryProfile) and merges the form into what it holds. It then
 * writes the whole file at once. The binary record and the XML form element are mapped to each
 * other by AddBinaryProfile and ReadXmlRecords.
 */
#include "xmllang/AlanguageProfile.h"

#include <algorithm>
#include <filesystem>

#include "os/Files.h"
#include "os/WholeFile.h"
#include "rtl/Strings.h"
#include "xmllang/AlanguageFormData.h"

namespace {

const char* const ProfileExtension = ".lng";

// The folder of the profiles; "" without a profile path.
std::string ProfileFolder(const std::string& ProfilePath, const std::string& LocalePath)
{
    const std::string folder = WithoutTrailingSeparators(ProfilePath);
    if (folder.empty())
        return "";
    const std::string locale = WithoutTrailingSeparators(LocalePath);
    // The root "/" drops out, so joining it with a locale gives "/de" rather than "//de". "/p/"
    // with "de/" gives "/p/de".
    return (folder == "/" ? "" : folder) + (locale.empty() ? "" : "/" + locale);
}

// The language a converted file belongs to: its name without folder, up to its first ".".
std::string FileLanguage(const std::string& FileName)
{
    // Without a "/", npos + 1 wraps to 0 and the whole name is kept. "/x/de.old.lng" gives "de".
    const std::string name = FileName.substr(FileName.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

// Each profile load, conversion and new tree starts from the parser's defaults, not from the
// prologue and document type of the file read before.
void ResetParser(TAXmlParser& Parser)
{
    Parser.XmlNodes().Clear();
    Parser.DtdNodes().Clear();
    Parser.Attributes().Clear();
    Parser.Version = "1.0";
    Parser.Encoding = etUtf8;
    Parser.DtdName.clear();
    Parser.DtdFileName.clear();
}

TAXmlNode* AddElement(TAXmlNodeList& List, const char* Name, std::initializer_list<std::pair<const char*, std::string>> Attributes)
{
    // Attributes are kept as "name=value" lines of the node's attribute list.
    TAXmlNode* node = List.AddNode(xntElement, Name);
    for (const auto& [name, value] : Attributes)
        node->Attributes.Add(std::string(name) + "=" + value);
    return node;
}

void AddOptionalAttribute(TAXmlNode& Node, const char* Name, const std::string& Value)
{
    if (!Value.empty())
        Node.Attributes.Add(std::string(Name) + "=" + Value);
}

void AddHint(TAXmlNode& Node, const std::string& Hint)
{
    // The hint element holds a single text node with the whole hint.
    if (!Hint.empty())
        Node.Children.AddNode(xntElement, "hint")->Children.AddNode(xntText, "")->Value = Hint;
}

void AddParameters(TAXmlNode& Language, const TStrings& Parameters)
{
    TAXmlNode* parameters = Language.Children.AddNode(xntElement, "parameters");
    for (int i = 0; i < Parameters.Count(); ++i)
        AddElement(parameters->Children, "item", {{"name", Parameters.Names(i)}, {"value", Parameters.ValueFromIndex(i)}});
}

// The items of the "parameters" element inside the root "language" element.
void ReadParameters(TAXmlParser& Parser, TStrings& Parameters)
{
    const TAXmlNode* language = FindChildElement(Parser.XmlNodes(), "language");
    const TAXmlNode* parameters = language != nullptr ? FindChildElement(language->Children, "parameters") : nullptr;
    for (int i = 0; parameters != nullptr && i < parameters->Children.Count(); ++i) {
        const TAXmlNode& item = *parameters->Children.GetNode(i);
        if (item.Type == xntElement && SameText(item.Name, "item"))
            Parameters.Add(item.Attributes.Values("name") + "=" + item.Attributes.Values("value"));
    }
}

bool SameRecord(const TALanguageRecord& Record, const std::string& Application, const std::string& Form)
{
    // Both names go through ProfileField with the record's field sizes, so they compare in the
    // form the record fields keep them.
    return Record.RecordApplication == ProfileField(Application, RecordApplicationSize) &&
           Record.RecordForm == ProfileField(Form, RecordFormSize);
}

// The tree of a binary profile's parameters and records, at the root of the parser.
void AddBinaryProfile(TAXmlParser& Parser, const TABinaryProfile& Profile, const std::string& Language)
{
    TAXmlNode* language = AddElement(Parser.XmlNodes(), "language", {{"codepage", Language}});
    TStringList parameters;
    parameters.SetText(Profile.Parameters);
    // A profile without parameters gets no "parameters" element.
    if (parameters.Count() > 0)
        AddParameters(*language, parameters);
    for (const TALanguageRecord& record : Profile.Records) {
        // Records of one application that other applications' records interleave still make
        // one application element.
        TAXmlNode* application = FindNamedElement(language->Children, "application", record.RecordApplication);
        if (application == nullptr)
            application = AddElement(language->Children, "application", {{"name", record.RecordApplication}});
        // Every record becomes a new form element, so two records of one form give two elements.
        TAXmlNode* form = AddElement(application->Children, "form", {{"name", record.RecordForm}});
        AddOptionalAttribute(*form, "caption", record.RecordCaption);
        AddOptionalAttribute(*form, "class", record.RecordClass);
        AddHint(*form, record.RecordHint);
        AddFormDataControls(form->Children, record.Data);
    }
}

// The parameters and the forms (as records) of a loaded XML profile; false without a
// "language" element.
bool ReadXmlRecords(TAXmlParser& Parser, TABinaryProfile& Profile)
{
    const TAXmlNode* language = FindChildElement(Parser.XmlNodes(), "language");
    if (language == nullptr)
        return false;
    TStringList parameters;
    ReadParameters(Parser, parameters);
    // The parameters are taken from the "language" element found by ReadParameters, independently
    // of the application loop.
    Profile.Parameters = parameters.Text();
    for (int a = 0; a < language->Children.Count(); ++a) {
        const TAXmlNode& application = *language->Children.GetNode(a);
        if (application.Type != xntElement || !SameText(application.Name, "application"))
            continue;
        for (int f = 0; f < application.Children.Count(); ++f) {
            const TAXmlNode& form = *application.Children.GetNode(f);
            // Any element child counts as a form, whatever its name, just as FindXmlForm searches
            // forms with an empty element name.
            if (form.Type != xntElement)
                continue;
            // The fields go in the same order as the record that WriteBinaryProfile builds:
            // application, form, class, caption, hint, form data.
            Profile.Records.push_back({application.Attributes.Values("name"), form.Attributes.Values("name"),
                                       form.Attributes.Values("class"), form.Attributes.Values("caption"),
                                       HintText(form), BuildFormData(form.Children, "")});
        }
    }
    return true;
}

// What an existing binary profile holds (nothing when the file is absent or empty); false
// when it is damaged: its unreadable rest would be lost by writing over it.
bool ReadOldBinaryProfile(const std::string& FileName, TABinaryProfile& Profile)
{
    std::string error;
    // A read that returns false, or one that returns true with no error text, counts as usable.
    // Only a read that reports an error text is checked further.
    if (!ReadBinaryProfile(FileName, Profile, error) || error.empty())
        return true;
    Profile = {};
    std::error_code sizeError;
    // Such a damaged file passes only when it is empty; any other size, or a failing size query,
    // returns false.
    return std::filesystem::file_size(FileName, sizeError) == 0 && !sizeError;
}

} // namespace

std::string WithoutTrailingSeparators(const std::string& Path)
{
    // "a//" gives "a", "///" gives "/", and "" stays "".
    const size_t end = Path.find_last_not_of("/\\");
    if (end == std::string::npos)
        return Path.empty() ? "" : "/";
    return Path.substr(0, end + 1);
}

std::string ProfileFileName(const std::string& ProfilePath, const std::string& LocalePath, const std::string& Language)
{
    // The string is built with length 3 so that the NUL is searched too; a "\0" literal alone
    // would be an empty set.
    if (Language.empty() || Language == "." || Language == ".." ||
        Language.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return "";
    const std::string folder = ProfileFolder(ProfilePath, LocalePath);
    // "/p", "de" and "en" give "/p/de/en.lng".
    return folder.empty() ? "" : folder + "/" + Language + ProfileExtension;
}

std::vector<std::string> ListProfiles(const std::string& ProfilePath, const std::string& LocalePath)
{
    std::vector<std::string> names;
    if (ProfilePath.empty() || LocalePath.empty())
        return names;
    std::error_code error;
    // With the error_code form, a missing folder yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(ProfileFolder(ProfilePath, LocalePath), error)) {
        const std::string name = entry.path().filename().string();
        const size_t stem = name.size() - std::char_traits<char>::length(ProfileExtension);
        // The length check comes first, so stem is used only for names longer than ".lng". A file
        // named just ".lng" is skipped.
        if (name.size() > std::char_traits<char>::length(ProfileExtension) && name.substr(stem) == ProfileExtension &&
            entry.is_regular_file(error))
            names.push_back(name.substr(0, stem));
    }
    // CompareText orders without regard to case, so "de" and "DE" sort next to each other.
    std::sort(names.begin(), names.end(), [](const std::string& A, const std::string& B) { return CompareText(A, B) < 0; });
    return names;
}

bool IsXmlProfile(const std::string& FileName)
{
    const TReadOnlyFile file(FileName);
    // Only the first 32 bytes are read for the prologue test.
    return file.IsOpen() && StartsWithXmlPrologue(file.ReadAt(0, 32));
}

bool ReadXmlProfile(TAXmlParser& Parser, const std::string& FileName, TStrings& Parameters)
{
    ResetParser(Parser);
    // The reset comes first, so a failed load leaves an empty parser rather than the previous
    // profile.
    if (!Parser.LoadFromFile(FileName))
        return false;
    ReadParameters(Parser, Parameters);
    return true;
}

TAXmlNode* FindXmlForm(TAXmlParser& Parser, const std::string& AppName, const std::string& FormName)
{
    const TAXmlNode* language = FindChildElement(Parser.XmlNodes(), "language");
    const TAXmlNode* application =
        language != nullptr ? FindNamedElement(language->Children, "application", AppName) : nullptr;
    // Forms are matched by their "name" attribute under any element name.
    return application != nullptr ? FindNamedElement(application->Children, "", FormName) : nullptr;
}

const TALanguageRecord* FindProfileRecord(const TABinaryProfile& Profile, const std::string& AppName,
                                          const std::string& FormName)
{
    // The first matching record wins when a profile holds duplicates.
    for (const TALanguageRecord& record : Profile.Records)
        if (SameRecord(record, AppName, FormName))
            return &record;
    return nullptr;
}

bool WriteXmlProfile(TAXmlParser& Parser, const std::string& FileName, const std::string& Language,
                     const TStrings& Parameters, const std::string& AppName, const TAFormTexts& Form,
                     const std::function<void(TAXmlNodeList& FormNodes)>& AddControls)
{
    // ProfileFileName gives "" for a name that is not allowed.
    if (FileName.empty())
        return false;
    ResetParser(Parser);
    // A profile that cannot be read is never overwritten; a binary one keeps its other forms.
    if (IsXmlProfile(FileName)) {
        if (!Parser.LoadFromFile(FileName))
            return false;
    } else if (TABinaryProfile old; ReadOldBinaryProfile(FileName, old)) {
        // An empty old profile adds nothing, so the "language" element created below carries the
        // current Language.
        if (!old.Records.empty() || !old.Parameters.empty())
            AddBinaryProfile(Parser, old, Language);
    } else {
        return false;
    }
    TAXmlNode* language = FindChildElement(Parser.XmlNodes(), "language");
    TAXmlNode* application = language != nullptr ? FindNamedElement(language->Children, "application", AppName) : nullptr;
    if (application != nullptr)
        application->Children.DeleteNode(FindNamedElement(application->Children, "", Form.Name));
    if (language == nullptr)
        language = AddElement(Parser.XmlNodes(), "language", {{"codepage", Language}});
    // Without new parameters, the profile's existing "parameters" element stays.
    if (Parameters.Count() > 0) {
        language->Children.DeleteNode(FindChildElement(language->Children, "parameters"));
        AddParameters(*language, Parameters);
    }
    if (application == nullptr)
        application = AddElement(language->Children, "application", {{"name", AppName}});
    TAXmlNode* form = AddElement(application->Children, "form", {{"name", Form.Name}});
    AddOptionalAttribute(*form, "caption", Form.Caption);
    AddOptionalAttribute(*form, "class", Form.ClassName);
    AddHint(*form, Form.Hint);
    AddControls(form->Children);
    Parser.BuildXml();
    // BuildXml must run before Xml() is read, or the text would not hold the new form.
    return WriteWholeFile(FileName, Parser.Xml().Text());
}

bool WriteBinaryProfile(const std::string& FileName, const std::string& Language, const TStrings& Parameters,
                        const std::string& AppName, const TAFormTexts& Form, const std::string& FormData)
{
    if (FileName.empty())
        return false;
    TABinaryProfile profile;
    profile.HeaderLanguage = Language;
    // Here the given parameters always replace the profile's, even when there are none.
    profile.Parameters = Parameters.Text();
    // The other forms of the profile stay, also those of an XML one (which without a
    // "language" element has none); a profile that cannot be read is never overwritten.
    TABinaryProfile old;
    if (IsXmlProfile(FileName)) {
        // A parser of its own is used, so the caller's parser is left untouched.
        TAXmlParser parser(nullptr);
        if (!parser.LoadFromFile(FileName))
            return false;
        // The result is not checked: an XML profile without a "language" element simply
        // contributes no records.
        ReadXmlRecords(parser, old);
    } else if (!ReadOldBinaryProfile(FileName, old)) {
        return false;
    }
    // Old records A/F1, A/F2, B/F1, when A/F1 is written, become A/F2, B/F1, A/F1.
    for (TALanguageRecord& record : old.Records)
        if (!SameRecord(record, AppName, Form.Name))
            profile.Records.push_back(std::move(record));
    profile.Records.push_back({AppName, Form.Name, Form.ClassName, Form.Caption, Form.Hint, FormData});
    return WriteWholeFile(FileName, BinaryProfileBytes(profile));
}

bool ConvertFileToXml(const std::string& FileName)
{
    TABinaryProfile profile;
    std::string error;
    // A file that is already XML, cannot be read, or is reported damaged is left as it is.
    if (IsXmlProfile(FileName) || !ReadBinaryProfile(FileName, profile, error) || !error.empty())
        return false;
    TAXmlParser parser(nullptr);
    ResetParser(parser);
    // The codepage attribute comes from the file name, so "de.lng" gives "de".
    AddBinaryProfile(parser, profile, FileLanguage(FileName));
    parser.BuildXml();
    return WriteWholeFile(FileName, parser.Xml().Text());
}

bool ConvertFileToBinary(const std::string& FileName)
{
    TAXmlParser parser(nullptr);
    TABinaryProfile profile;
    if (!IsXmlProfile(FileName) || !parser.LoadFromFile(FileName) || !ReadXmlRecords(parser, profile))
        return false;
    // The header language is taken from the file name, not from the XML codepage attribute.
    profile.HeaderLanguage = FileLanguage(FileName);
    return WriteWholeFile(FileName, BinaryProfileBytes(profile));
}
