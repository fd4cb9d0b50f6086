#pragma once
// TAPageProducer: expands an HTML template. Every tag written "<#name param=value ...#>" is
// replaced by the text an OnHtmlTag handler supplies, and "<#beginloop count=n#> ...
// <#endloop#>" repeats the part between them (999 rounds without a count, until the handler
// sets Cancel). Errors in the template are written into the output as red messages.
//
// Replacement texts are inserted as they are: a handler that passes on outside data escapes
// it itself. Without a handler a tag is dropped and nothing takes its place.

#include <functional>
#include <string>

#include "rtl/Component.h"
#include "rtl/StringList.h"

using TAHtmlTagEvent = std::function<void(TObject* Sender, const std::string& TagString, TStrings& Parameters,
                                          std::string& ReplaceTextA, int Level, int Index, bool& Cancel)>;

// Loops nested deeper than this are reported as an error instead of being expanded.
constexpr int MaxLoopDepth = 32;

class TAPageProducer : public TComponent {
public:
    explicit TAPageProducer(TComponent* Owner);
    ~TAPageProducer() override;

    std::string HtmlFile; // when it names an existing file, Content loads it into HtmlDoc first
    std::string HtmlDoc;
    bool StripParamQuotes = false; // stored only
    TAHtmlTagEvent OnHtmlTag;

    // The expanded template; empty when the expansion raised an exception.
    std::string Content();
    virtual std::string ExpandText(const std::string& Text);

    std::string ExpandTemplate(std::string Text, int Level, bool& Cancel, int Index);
    // The tag's name; its "name=value" parameters go to Parameters.
    static std::string SplitTag(const std::string& TagText, TStrings& Parameters);
    static std::string FormatError(const std::string& Message);
    static std::string StripLeading(const std::string& Text, const std::string& Characters);
    static std::string StripTrailing(const std::string& Text, const std::string& Characters);
    static std::string StripEnds(const std::string& Text, const std::string& Characters);

private:
    std::string ExpandDoc();
    // The rounds of a "beginloop" tag whose end is at TagEnd; Text goes on after its "endloop".
    void ExpandLoop(std::string& Text, size_t TagEnd, const std::string& TagText, const TStrings& Parameters,
                    int Level, bool& Cancel, std::string& Result);
};
