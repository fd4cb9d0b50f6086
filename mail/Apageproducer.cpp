#include "mail/Apageproducer.h"

#include <memory>

#include "os/Files.h"
#include "rtl/Strings.h"

namespace {

constexpr const char* LineEndsAndBlanks = "\r\n\t ";

// Before an error message: the result loses its trailing line ends and blanks and is closed with ">".
void AppendError(std::string& Result, const std::string& Text)
{
    Result = TAPageProducer::StripTrailing(Result, LineEndsAndBlanks);
    if (!Result.empty() && Result.back() != '>')
        Result += '>';
    Result += Text;
}

// The position of the "<#endloop" that closes the loop whose tag ends at From, skipping inner
// loops; npos when there is none.
size_t FindLoopEnd(const std::string& Text, size_t From)
{
    static const std::string begin = "<#beginloop";
    static const std::string end = "<#endloop";
    int open = 0;
    for (size_t i = From; i + 7 <= Text.size(); ++i) {
        if (Text.compare(i, begin.size(), begin) == 0)
            ++open;
        else if (Text.compare(i, end.size(), end) == 0) {
            if (open == 0)
                return i;
            --open;
        }
    }
    return std::string::npos;
}

// Rounds of a loop: 999 without a parameter named "count", -1 when its value is empty.
int RoundCount(const TStrings& Parameters)
{
    for (int i = 0; i < Parameters.Count(); ++i) {
        if (Parameters.Names(i) != "count")
            continue;
        const std::string value = Parameters.ValueFromIndex(i);
        return value.empty() ? -1 : StrToIntDef(value, 0);
    }
    return 999;
}

} // namespace

TAPageProducer::TAPageProducer(TComponent* Owner) : TComponent(Owner) {}

TAPageProducer::~TAPageProducer() = default;

std::string TAPageProducer::Content()
{
    if (!HtmlFile.empty() && GetFileAttributes(HtmlFile) != INVALID_FILE_ATTRIBUTES) {
        try {
            TStringList lines;
            lines.LoadFromFile(HtmlFile);
            std::string doc;
            for (int i = 0; i < lines.Count(); ++i)
                doc += lines.Strings(i) + "\r\n";
            HtmlDoc = doc;
        } catch (...) {
            return "";
        }
    }
    return ExpandDoc();
}

std::string TAPageProducer::ExpandText(const std::string& Text)
{
    HtmlDoc = Text;
    return ExpandDoc();
}

std::string TAPageProducer::ExpandDoc()
{
    try {
        bool cancel = false;
        return ExpandTemplate(HtmlDoc, 0, cancel, 0);
    } catch (...) {
        return "";
    }
}

std::string TAPageProducer::ExpandTemplate(std::string Text, int Level, bool& Cancel, int Index)
{
    std::string result;
    while (!Text.empty()) {
        const size_t open = Text.find('<');
        if (open == std::string::npos) {
            result += Text;
            break;
        }
        result.append(Text, 0, open);
        Text.erase(0, open + 1);
        if (Text.empty() || Text[0] != '#') {
            result += '<';
            continue;
        }
        const size_t hash = Text.find("#>", 1);
        if (hash == std::string::npos) {
            const size_t close = Text.find('>');
            if (close == std::string::npos) {
                result += '<';
                continue;
            }
            AppendError(result, FormatError("Syntax Error: '" + Text.substr(0, close) + "'"));
            Text.erase(0, close + 1);
            continue;
        }
        const size_t tagEnd = hash + 1;
        const std::string tagText = Text.substr(0, tagEnd);
        TStringList parameters;
        const std::string tagString = LowerCase(SplitTag(StripEnds(tagText, "<#>"), parameters));
        if (OnHtmlTag && tagString == "beginloop") {
            ExpandLoop(Text, tagEnd, tagText, parameters, Level, Cancel, result);
            continue;
        }
        std::string replacement;
        if (OnHtmlTag)
            OnHtmlTag(this, tagString, parameters, replacement, Level, Index, Cancel);
        Text.erase(0, tagEnd + 1);
        result += replacement;
    }
    return result;
}

void TAPageProducer::ExpandLoop(std::string& Text, size_t TagEnd, const std::string& TagText,
                                const TStrings& Parameters, int Level, bool& Cancel, std::string& Result)
{
    const size_t end = FindLoopEnd(Text, TagEnd);
    const size_t endTagEnd = end == std::string::npos ? end : Text.find("#>", end);
    if (endTagEnd == std::string::npos) {
        AppendError(Result, TagText + FormatError("BEGINLOOP without ENDLOOP tag"));
        Text.erase(0, TagEnd + 1);
        return;
    }
    const std::string body = Text.substr(TagEnd + 1, end - TagEnd - 1);
    Text.erase(0, endTagEnd + 2);
    if (Level >= MaxLoopDepth) {
        AppendError(Result, FormatError("Loops nested too deeply"));
        return;
    }
    const int rounds = RoundCount(Parameters);
    for (int m = 0; m < rounds; ++m) {
        Cancel = false;
        Result += ExpandTemplate(body, Level + 1, Cancel, m);
        if (Cancel)
            break;
    }
}

std::string TAPageProducer::SplitTag(const std::string& TagText, TStrings& Parameters)
{
    const size_t blank = TagText.find(' ');
    if (blank == std::string::npos)
        return TagText;
    std::string rest = TagText.substr(blank + 1);
    while (!Trim(rest).empty() && rest.find('=') != std::string::npos) {
        const size_t equals = rest.find('=');
        const std::string name = rest.substr(0, equals);
        rest = StripLeading(rest.substr(equals + 1), LineEndsAndBlanks);
        char stop = ' ';
        if (!rest.empty() && rest[0] == '"') {
            stop = '"';
            rest.erase(0, 1);
        }
        const size_t valueEnd = rest.find(stop);
        const std::string value = rest.substr(0, valueEnd);
        rest = valueEnd == std::string::npos ? "" : rest.substr(valueEnd + 1);
        Parameters.Add(Trim(name) + "=" + Trim(value));
    }
    return TagText.substr(0, blank);
}

std::string TAPageProducer::FormatError(const std::string& Message)
{
    return "<font color=\"#ff0000\">*** " + Message + " ***</font>";
}

std::string TAPageProducer::StripLeading(const std::string& Text, const std::string& Characters)
{
    const size_t first = Text.find_first_not_of(Characters);
    return first == std::string::npos ? "" : Text.substr(first);
}

std::string TAPageProducer::StripTrailing(const std::string& Text, const std::string& Characters)
{
    const size_t last = Text.find_last_not_of(Characters);
    return last == std::string::npos ? "" : Text.substr(0, last + 1);
}

std::string TAPageProducer::StripEnds(const std::string& Text, const std::string& Characters)
{
    return StripTrailing(StripLeading(Text, Characters), Characters);
}
