#pragma once
// TAPageProducer: expands an HTML template. Every tag written "<#name param=value ...#>" is
// replaced by the text an OnHtmlTag handler supplies, and "<#beginloop count=n#> ...
// <#endloop#>" repeats the part between them (999 rounds without a count, until the handler
// sets Cancel). Errors in the template are written into the output as red messages.
//
// Replacement texts are inserted as they are: a handler that passes on outside data escapes
// it itself. Without a handler a tag is dropped and nothing takes its place.
//
// Time grows in step with the template and what it produces. What one expansion produces is
// bounded by MaxContentSize: past it the expansion stops with a red message, so that loops
// inside loops cannot run away.

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/Component.h"
#include "rtl/StringList.h"

using TAHtmlTagEvent = std::function<void(TObject* Sender, const std::string& TagString, TStrings& Parameters,
                                          std::string& ReplaceTextA, int Level, int Index, bool& Cancel)>;

// Loops nested deeper than this end the expansion with an error.
constexpr int MaxLoopDepth = 32;

class TTemplateMarks;

class TAPageProducer : public TComponent {
public:
    explicit TAPageProducer(TComponent* Owner);
    ~TAPageProducer() override;

    std::string HtmlFile; // when it names an existing file, Content loads it into HtmlDoc first
    std::string HtmlDoc;
    bool StripParamQuotes = false; // stored only
    TAHtmlTagEvent OnHtmlTag;
    // The most bytes one expansion may produce. Each loop round counts as many bytes as its text
    // has (one at least), so that loops producing little or nothing end too.
    int64_t MaxContentSize = 128 * 1024 * 1024;

    // The expanded template; empty when the expansion raised an exception.
    std::string Content();
    virtual std::string ExpandText(const std::string& Text);

    // Level 0 starts an expansion (and its count towards MaxContentSize).
    std::string ExpandTemplate(std::string Text, int Level, bool& Cancel, int Index);
    // The tag's name; its "name=value" parameters go to Parameters.
    static std::string SplitTag(const std::string& TagText, TStrings& Parameters);
    static std::string FormatError(const std::string& Message);
    static std::string StripLeading(const std::string& Text, const std::string& Characters);
    static std::string StripTrailing(const std::string& Text, const std::string& Characters);
    static std::string StripEnds(const std::string& Text, const std::string& Characters);

private:
    std::string ExpandDoc();
    // Counts Size bytes towards MaxContentSize; false (and the expansion over) past it.
    bool Count(int64_t Size);
    // Appends Size bytes of Data to Result while the expansion stays within MaxContentSize.
    bool Emit(std::string& Result, const char* Data, size_t Size);
    bool Emit(std::string& Result, const std::string& Text) { return Emit(Result, Text.data(), Text.size()); }
    // A template error: the result loses its trailing line ends and blanks, is closed with ">",
    // and Text follows.
    void AppendError(std::string& Result, const std::string& Text);
    // The rounds of the "beginloop" tag from Start to TagEnd; Position goes on after its "endloop".
    void ExpandLoop(const std::string& Text, TTemplateMarks& Marks, size_t Start, size_t TagEnd,
                    const TStrings& Parameters, int Level, bool& Cancel, size_t& Position, std::string& Result);

    int64_t produced_ = 0;  // by the expansion under way
    bool overflow_ = false; // it reached MaxContentSize
    bool tooDeep_ = false;  // it met loops nested deeper than MaxLoopDepth
};
