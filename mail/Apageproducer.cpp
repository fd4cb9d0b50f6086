/*
 * Expands a template in one left-to-right pass: plain text is copied, each "<#...#>" tag is split
 * into a lowercase name and parameters for OnHtmlTag, and "beginloop" recurses into ExpandTemplate
 * once per round at the next level. produced_, overflow_ and tooDeep_ are shared by all levels of
 * one expansion; once either flag is set every level stops writing. Content and ExpandText both
 * run through ExpandDoc, which starts at level 0 and turns any exception into an empty result.
 */
#include "mail/Apageproducer.h"

#include <algorithm>
#include <memory>

#include "mail/TemplateMarks.h"

#include "os/Files.h"
#include "rtl/Strings.h"

namespace {

constexpr const char* LineEndsAndBlanks = "\r\n\t ";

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
    // A file that raises while loading gives an empty result and leaves HtmlDoc as it was; every
    // line, the last too, gets CRLF.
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

bool TAPageProducer::Count(int64_t Size)
{
    if (tooDeep_)
        return false;
    if (overflow_ || produced_ + Size > MaxContentSize) {
        overflow_ = true;
        return false;
    }
    produced_ += Size;
    return true;
}

bool TAPageProducer::Emit(std::string& Result, const char* Data, size_t Size)
{
    // A piece that does not fit is dropped whole, not cut to the remaining room.
    if (!Count(static_cast<int64_t>(Size)))
        return false;
    Result.append(Data, Size);
    return true;
}

void TAPageProducer::AppendError(std::string& Result, const std::string& Text)
{
    const size_t last = Result.find_last_not_of(LineEndsAndBlanks);
    Result.erase(last == std::string::npos ? 0 : last + 1);
    if (!Result.empty() && Result.back() != '>')
        Emit(Result, ">", 1);
    // The message goes through Emit, so it is dropped too once the bound has been reached.
    Emit(Result, Text);
}

// Works along the text with a position instead of cutting its front off, and finds every mark
// through TTemplateMarks, so that time grows in step with the text.
std::string TAPageProducer::ExpandTemplate(std::string Text, int Level, bool& Cancel, int Index)
{
    if (Level == 0) {
        produced_ = 0;
        overflow_ = tooDeep_ = false;
    }
    std::string result;
    std::unique_ptr<TTemplateMarks> marks; // made at the first tag
    size_t p = 0;
    while (p < Text.size() && !overflow_ && !tooDeep_) {
        const size_t open = Text.find('<', p);
        if (open == std::string::npos) {
            Emit(result, Text.data() + p, Text.size() - p);
            break;
        }
        Emit(result, Text.data() + p, open - p);
        p = open + 1;
        if (p == Text.size() || Text[p] != '#') {
            Emit(result, "<", 1);
            continue;
        }
        if (!marks)
            marks = std::make_unique<TTemplateMarks>(Text);
        // For "<#name a=1#>" with "<" at 0: p is 1, hash is 10 (the closing "#"), tagEnd is 11.
        const size_t hash = marks->TagEnd(p + 1);
        if (hash == std::string::npos) {
            const size_t close = marks->Close(p);
            // With no closing mark either, only "<" is written and scanning resumes at "#" as
            // text; otherwise the bad tag up to Close's position is reported and skipped.
            if (close == std::string::npos) {
                Emit(result, "<", 1);
                continue;
            }
            AppendError(result, FormatError("Syntax Error: '" + Text.substr(p, close - p) + "'"));
            p = close + 1;
            continue;
        }
        const size_t tagEnd = hash + 1; // its ">"
        TStringList parameters;
        // Continuing the example: the substring from 1 is "#name a=1#", stripped to "name a=1",
        // split into "name" and the parameter "a=1"; only the name is lowercased.
        const std::string tagString = LowerCase(SplitTag(StripEnds(Text.substr(p, tagEnd - p), "<#>"), parameters));
        // Without a handler beginloop is dropped like any tag, so its body is written once and
        // endloop is dropped too.
        if (OnHtmlTag && tagString == "beginloop") {
            ExpandLoop(Text, *marks, p, tagEnd, parameters, Level, Cancel, p, result);
            continue;
        }
        std::string replacement;
        if (OnHtmlTag)
            OnHtmlTag(this, tagString, parameters, replacement, Level, Index, Cancel);
        p = tagEnd + 1;
        Emit(result, replacement);
    }
    // Appended without Emit, which would refuse it past the bound; only level 0 adds it, so it
    // appears once.
    if (Level == 0 && overflow_)
        result += FormatError("Content larger than " + std::to_string(MaxContentSize) + " bytes");
    return result;
}

void TAPageProducer::ExpandLoop(const std::string& Text, TTemplateMarks& Marks, size_t Start, size_t TagEnd,
                                const TStrings& Parameters, int Level, bool& Cancel, size_t& Position,
                                std::string& Result)
{
    const size_t end = Marks.LoopEnd(TagEnd);
    // end is where LoopEnd finds the endloop tag and endTagEnd its closing "#": the body lies
    // between the two tags and Position resumes just past endloop's ">".
    const size_t endTagEnd = end == std::string::npos ? end : Marks.TagEnd(end);
    if (endTagEnd == std::string::npos) {
        // Without endloop the beginloop text is echoed with the error and expansion resumes after
        // its ">", so the body is read as ordinary template.
        AppendError(Result, Text.substr(Start, TagEnd - Start) + FormatError("BEGINLOOP without ENDLOOP tag"));
        Position = TagEnd + 1;
        return;
    }
    const std::string body = Text.substr(TagEnd + 1, end - TagEnd - 1);
    Position = endTagEnd + 2;
    // Level counts enclosing loops: a beginloop met inside 32 of them sets tooDeep_, which stops
    // the while loop of every level.
    if (Level >= MaxLoopDepth) {
        // The expansion ends here: the loops around would only come back to the same place.
        AppendError(Result, FormatError("Loops nested too deeply"));
        tooDeep_ = true;
        return;
    }
    const int rounds = RoundCount(Parameters);
    // A round counts as many bytes as its text has (one at least): rounds that write little or
    // nothing still reach the bound, after work in step with it.
    const auto roundSize = std::max<int64_t>(1, static_cast<int64_t>(body.size()));
    // Example: a 10-byte body without a count charges 10 per round, 9,990 bytes over 999 rounds,
    // besides what the rounds emit; a refused charge ends the rounds.
    for (int m = 0; m < rounds && Count(roundSize); ++m) {
        // Reset before each round; a handler that sets it ends the rounds after the current one.
        Cancel = false;
        Result += ExpandTemplate(body, Level + 1, Cancel, m); // counted as it was made
        if (Cancel)
            break;
    }
}

std::string TAPageProducer::SplitTag(const std::string& TagText, TStrings& Parameters)
{
    // Only a space ends the name; with none the whole text is the name and no parameters are
    // added.
    const size_t blank = TagText.find(' ');
    if (blank == std::string::npos)
        return TagText;
    // Along the rest with a position, each value taken once.
    size_t p = blank + 1;
    const auto anythingLeft = [&] {
        return std::any_of(TagText.begin() + static_cast<std::ptrdiff_t>(p), TagText.end(),
                           [](unsigned char C) { return C > ' '; });
    };
    while (anythingLeft()) {
        const size_t equals = TagText.find('=', p);
        if (equals == std::string::npos)
            break;
        const std::string name = TagText.substr(p, equals - p);
        p = TagText.find_first_not_of(LineEndsAndBlanks, equals + 1);
        if (p == std::string::npos)
            p = TagText.size();
        char stop = ' ';
        // Example: "name a=1 b=\"x y\"" gives "name" with "a=1" and "b=x y": a quoted value runs
        // to the next quote, an unquoted one to the next space.
        if (p < TagText.size() && TagText[p] == '"') {
            stop = '"';
            ++p;
        }
        const size_t valueEnd = TagText.find(stop, p);
        const std::string value = TagText.substr(p, valueEnd == std::string::npos ? std::string::npos : valueEnd - p);
        p = valueEnd == std::string::npos ? TagText.size() : valueEnd + 1;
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
