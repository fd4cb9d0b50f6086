// Language profiles for people and tests: show a profile or an XML file as the programs read
// them, and convert profiles between the binary and the XML kind (in place).

#include <cstdio>
#include <string>

#include "base/Usage.h"
#include "xmllang/AlanguageFormData.h"
#include "xmllang/AlanguageProfile.h"
#include "xmllang/BinaryProfile.h"

namespace {

// The exit statuses listed here are the ones main and the Dump functions return.
const char* Usage =
    "Usage: tikkora-lng dump PROFILE     header, parameters, records and entries of a profile\n"
    "       tikkora-lng to-xml PROFILE   convert a binary profile to XML, in place\n"
    "       tikkora-lng to-binary PROFILE\n"
    "                                    convert an XML profile to binary, in place\n"
    "       tikkora-lng xml FILE         the node tree of an XML file as the parser reads it\n"
    "Exit status: 0 done; 1 the file could not be read or converted; 2 a usage error.\n";

void PrintEntries(const std::string& Data)
{
    // Decodes a record's data into entries. Arguments are printed only when the entry has them,
    // and a list entry shows only its first argument.
    for (const TAFormDataEntry& entry : ReadFormData(Data)) {
        std::printf("    entry %s.%s%s", entry.Name.c_str(), entry.ClassName.c_str(), entry.List ? " (list)" : "");
        if (entry.HasArguments) {
            std::printf(" first=\"%s\"", ConvertCtrls(entry.First, false).c_str());
            if (!entry.List)
                std::printf(" second=\"%s\"", ConvertCtrls(entry.Second, false).c_str());
        }
        std::printf("\n");
    }
}

int DumpProfile(const std::string& FileName)
{
    // An XML profile is not dumped here. It only gets a hint and exit status 0, since reading it
    // is not an error.
    if (IsXmlProfile(FileName)) {
        std::printf("XML profile; convert it with to-binary, or show it with xml\n");
        return 0;
    }
    TABinaryProfile profile;
    std::string error;
    // A failed read gives status 1 before anything of the profile is printed.
    if (!ReadBinaryProfile(FileName, profile, error)) {
        std::fprintf(stderr, "tikkora-lng: cannot open %s\n", FileName.c_str());
        return 1;
    }
    std::printf("language %s\n", profile.HeaderLanguage.c_str());
    TStringList parameters;
    // The parameters are held as one text. SetText splits it into lines, and each line is printed
    // as one parameter.
    parameters.SetText(profile.Parameters);
    for (int i = 0; i < parameters.Count(); ++i)
        std::printf("parameter %s\n", parameters.Strings(i).c_str());
    for (const TALanguageRecord& record : profile.Records) {
        // data= is the byte size of the record's raw data; its decoded entries follow on their own
        // lines.
        std::printf("record application=\"%s\" form=\"%s\" class=\"%s\" caption=\"%s\" hint=\"%s\" data=%zu\n",
                    record.RecordApplication.c_str(), record.RecordForm.c_str(), record.RecordClass.c_str(),
                    ConvertCtrls(record.RecordCaption, false).c_str(),
                    ConvertCtrls(record.RecordHint, false).c_str(), record.Data.size());
        PrintEntries(record.Data);
    }
    // The read can succeed and still leave an error text. The part already read is printed first,
    // and only then are the error and status 1 reported.
    if (!error.empty()) {
        std::fprintf(stderr, "tikkora-lng: %s: %s\n", FileName.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

void PrintNodes(const TAXmlNodeList& Roots)
{
    // The array is indexed by node.Type, so its order must follow the numbering of the node types.
    static const char* kinds[] = {"pi", "element", "text", "cdata", "comment"};
    // Walks the tree depth-first with a stack of (list, next index) pairs instead of recursion.
    // The stack size minus one is the depth, and each level indents by two blanks.
    std::vector<std::pair<const TAXmlNodeList*, int>> pending{{&Roots, 0}};
    while (!pending.empty()) {
        // These references point into the vector and are not used after the push_back below, which
        // may reallocate it.
        auto& [list, next] = pending.back();
        if (next >= list->Count()) {
            pending.pop_back();
            continue;
        }
        // next is advanced before the node's children are pushed, so once they are done the walk
        // resumes with the node's next sibling.
        const TAXmlNode& node = *list->GetNode(next++);
        const std::string indent(2 * (pending.size() - 1), ' ');
        std::printf("%s%s %s", indent.c_str(), kinds[node.Type], node.Name.c_str());
        if (!node.Value.empty())
            std::printf("\"%s\"", ConvertCtrls(node.Value, false).c_str());
        std::printf("\n");
        for (int i = 0; i < node.Attributes.Count(); ++i)
            std::printf("%s  @%s=\"%s\"\n", indent.c_str(), node.Attributes.Names(i).c_str(),
                        ConvertCtrls(node.Attributes.ValueFromIndex(i), false).c_str());
        // Children are pushed after the node's own lines are printed, so they appear directly
        // under it, one level deeper.
        if (node.Children.Count() > 0)
            pending.push_back({&node.Children, 0});
    }
}

int DumpXml(const std::string& FileName)
{
    TAXmlParser parser(nullptr);
    if (!parser.LoadFromFile(FileName)) {
        std::fprintf(stderr, "tikkora-lng: %s\n", parser.LastError().c_str());
        return 1;
    }
    std::printf("version %s\n", parser.Version.c_str());
    // The doctype line appears only when the document declares a DTD name.
    if (!parser.DtdName.empty())
        std::printf("doctype %s system \"%s\" declarations %d\n", parser.DtdName.c_str(), parser.DtdFileName.c_str(),
                    parser.DtdNodes().Count());
    PrintNodes(parser.XmlNodes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    // Every command takes exactly one file, so anything other than two arguments is a usage error
    // with status 2.
    if (argc != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::string file = argv[2];
    if (command == "dump")
        return DumpProfile(file);
    if (command == "xml")
        return DumpXml(file);
    if (command == "to-xml" || command == "to-binary") {
        // Both conversions rewrite the file in place. A false result covers every failure named in
        // the message.
        const bool ok = command == "to-xml" ? ConvertFileToXml(file) : ConvertFileToBinary(file);
        if (!ok)
            std::fprintf(stderr, "tikkora-lng: %s was not converted (unreadable, damaged or already that kind)\n",
                         file.c_str());
        return ok ? 0 : 1;
    }
    std::fputs(Usage, stderr);
    return 2;
}
