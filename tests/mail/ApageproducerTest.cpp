/*
 * Tests the template expansion of TAPageProducer: plain text passes through, each "<#name
 * params#>" mark is replaced by the text the OnHtmlTag handler returns, and beginloop/endloop
 * marks repeat their body. The tests also cover error messages written in red, the nesting depth
 * and content size bounds, handler parameters, handler exceptions and loading the template from a
 * file. Most tests install Describe's handler, so each tag's output shows its name, loop level and
 * round index. Model re-implements the rules plainly, and random documents must expand the same
 * through both.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "mail/Apageproducer.h"
#include "rtl/Strings.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

// Expected error output is built as Red + message + RedEnd, the wrapping the producer puts around
// every error it writes.
const std::string Red = "<font color=\"#ff0000\">*** ";

// Concatenates Piece Times times, and gives nothing for Times <= 0; for example,
// Repeat("<#endloop#>", 3) closes three nested loops.
std::string Repeat(const std::string& Piece, int Times)
{
    std::string text;
    for (int i = 0; i < Times; ++i)
        text += Piece;
    return text;
}
const std::string RedEnd = " ***</font>";

// Replaces every tag by "[name level.index]"; the tag "stop" cancels the running loop.
void Describe(TAPageProducer& P)
{
    // Level is the loop nesting depth, 0 outside any loop, and Index is the round of the innermost
    // loop; "<#beginloop count=3#><#i#><#endloop#>" gives [i 1.0][i 1.1][i 1.2].
    P.OnHtmlTag = [](TObject*, const std::string& Tag, TStrings&, std::string& Text, int Level, int Index,
                     bool& Cancel) {
        Text = "[" + Tag + " " + std::to_string(Level) + "." + std::to_string(Index) + "]";
        if (Tag == "stop")
            Cancel = true;
    };
}

TEST(PageProducer, TemplatesExpand)
{
    // An empty or non-numeric count runs no rounds; a loop without a count repeats until "stop"
    // cancels it, and a cancel in an inner loop also ends the outer one; an unclosed "<#" stays as
    // literal text.
    const struct {
        const char* doc;
        const char* content;
    } cases[] = {
        {"<html><b>plain</b> a < b > c</html>", "<html><b>plain</b> a < b > c</html>"},
        {"<p><#Title#></p>", "<p>[title 0.0]</p>"},
        {"<#a#><#b#>!", "[a 0.0][b 0.0]!"},
        {"<#beginloop count=3#>x<#i#><#endloop#>.", "x[i 1.0]x[i 1.1]x[i 1.2]."},
        {"<#beginloop count=#>x<#endloop#>.", "."},
        {"<#beginloop count=many#>x<#endloop#>.", "."},
        {"<#beginloop count=2#>(<#beginloop count=2#><#i#><#endloop#>)<#endloop#>",
         "([i 2.0][i 2.1])([i 2.0][i 2.1])"},
        {"<#beginloop#><#i#><#stop#><#endloop#>end", "[i 1.0][stop 1.0]end"},
        {"<#beginloop#><#beginloop#><#stop#><#endloop#><#endloop#>", "[stop 2.0]"},
        {"tail <#", "tail <#"},
        {"a <#x", "a <#x"},
    };
    for (const auto& c : cases) {
        TAPageProducer p(nullptr);
        Describe(p);
        EXPECT_EQ(p.ExpandText(c.doc), c.content) << c.doc;
    }
}

TEST(PageProducer, TemplateErrorsBecomeRedMessages)
{
    // Before an error, trailing whitespace is stripped and a '>' is added unless the output
    // already ends with one: "Hi \r\n" becomes "Hi>". An unclosed beginloop echoes its tag text,
    // then expands its body once at level 0.
    const struct {
        const char* doc;
        std::string content;
    } cases[] = {
        {"<p>Hi \r\n<#title> there", "<p>Hi>" + Red + "Syntax Error: '#title'" + RedEnd + " there"},
        {"<#title>", Red + "Syntax Error: '#title'" + RedEnd},
        {"<b>\t<#beginloop count=2#>x<#y#>", "<b>#beginloop count=2#" + Red + "BEGINLOOP without ENDLOOP tag" + RedEnd +
                                                "x[y 0.0]"},
        {"<#beginloop#>x<#endloop>", "#beginloop#" + Red + "BEGINLOOP without ENDLOOP tag" + RedEnd + "x>" + Red +
                                          "Syntax Error: '#endloop'" + RedEnd},
    };
    for (const auto& c : cases) {
        TAPageProducer p(nullptr);
        Describe(p);
        EXPECT_EQ(p.ExpandText(c.doc), c.content) << c.doc;
    }
}

// Loops nested too deeply end the expansion there, with one message however many rounds the
// loops around them have.
TEST(PageProducer, DeepNestingStopsWithOneError)
{
    // With MaxLoopDepth as the limit, the innermost tag reports level 32 at the allowed depth. One
    // level more stops the expansion, so After is never written.
    const struct {
        int Depth;
        const char* Count;
        std::string Before, After, Content;
    } cases[] = {
        {200, "1", "", "", Red + "Loops nested too deeply" + RedEnd},
        {100, "2", "", "", Red + "Loops nested too deeply" + RedEnd},
        {40, "2", "<p>", "</p>", "<p>" + Red + "Loops nested too deeply" + RedEnd},
        {MaxLoopDepth + 1, "1", "a", "b", "a" + Red + "Loops nested too deeply" + RedEnd},
        {MaxLoopDepth, "1", "a", "b", "a[x 32.0]b"}, // as deep as allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Depth);
        const std::string doc = c.Before + Repeat(std::string("<#beginloop count=") + c.Count + "#>", c.Depth) +
                                "<#x#>" + Repeat("<#endloop#>", c.Depth) + c.After;
        TAPageProducer p(nullptr);
        Describe(p);
        EXPECT_EQ(p.ExpandText(doc), c.Content);
    }
}

TEST(PageProducer, RunawayLoopsEndAtTheContentBound)
{
    // With MaxContentSize at 100000, each case must end in exactly one bound message, with at most
    // the bound's worth of text before it.
    const std::string bound = Red + "Content larger than 100000 bytes" + RedEnd;
    const struct {
        const char* Name;
        std::string Doc;
    } cases[] = {
        {"three nested loops without a count", "<#beginloop#><#beginloop#><#beginloop#>xx<#endloop#><#endloop#><#endloop#>"},
        {"rounds that produce nothing", "a<#beginloop count=2000000000#><#endloop#>"},
        {"rounds of tags that produce nothing", "<#beginloop count=2000000000#>" + Repeat("<#t#>", 1000) + "<#endloop#>"},
        {"a handler's text in many rounds", "<#beginloop#><#beginloop#><#big#><#endloop#><#endloop#>"},
        {"one replacement too large", "<#huge#>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAPageProducer p(nullptr);
        p.MaxContentSize = 100000;
        int calls = 0;
        p.OnHtmlTag = [&calls](TObject*, const std::string& Tag, TStrings&, std::string& Text, int, int, bool&) {
            ++calls;
            // "huge" alone exceeds the bound by one byte; "big" needs about 143 rounds to cross
            // it; every other tag produces nothing, so only the work limit stops those loops.
            Text = std::string(Tag == "huge" ? 100001 : Tag == "big" ? 700 : 0, 'b');
        };
        const std::string content = p.ExpandText(c.Doc);
        EXPECT_LE(calls, 100000 / 5); // the work stays in step with the bound: a tag has 5 bytes at least
        ASSERT_GE(content.size(), bound.size());
        EXPECT_LE(content.size(), 100000 + bound.size());
        EXPECT_EQ(content.substr(content.size() - bound.size()), bound);
        // The next expansion starts its count afresh.
        EXPECT_EQ(p.ExpandText("plain"), "plain");
    }
    // Exactly at the bound is within it; a byte more is not.
    TAPageProducer p(nullptr);
    Describe(p);
    // "ab[c 0.0]" is 9 bytes, so a bound of 9 fits it. At 8 the tag's whole text is dropped and
    // only "ab" comes before the message.
    p.MaxContentSize = 9;
    EXPECT_EQ(p.ExpandText("ab<#c#>"), "ab[c 0.0]");
    p.MaxContentSize = 8;
    EXPECT_EQ(p.ExpandText("ab<#c#>"), "ab" + Red + "Content larger than 8 bytes" + RedEnd);
}

// The expansion as the plain reading of the rules does it, cutting the text's front off at each
// step and searching afresh for every mark: slow, and the model the producer must agree with.
// Tags become "[name level.index]"; "stop" cancels.
std::string Model(std::string Text, int Level, int Index, bool& Cancel)
{
    // Mirrors the producer's error placement: strips trailing CR, LF, tab and space, then adds '>'
    // unless the output is empty or already ends with one.
    const auto error = [](std::string& Result, const std::string& Text) {
        Result = TAPageProducer::StripTrailing(Result, "\r\n\t ");
        if (!Result.empty() && Result.back() != '>')
            Result += '>';
        Result += Text;
    };
    std::string result;
    while (!Text.empty()) {
        const size_t open = Text.find('<');
        if (open == std::string::npos)
            return result + Text;
        result += Text.substr(0, open);
        Text.erase(0, open + 1);
        // A '<' not followed by '#', or at the very end, is copied and the scan resumes after it.
        if (Text.empty() || Text[0] != '#') {
            result += '<';
            continue;
        }
        // The search starts after the opening '#', so "<#>" does not count as a closed tag.
        // Without "#>", text up to the next '>' becomes a syntax error such as '#title'; if there
        // is no '>' either, the '<' is copied and scanning goes on.
        const size_t hash = Text.find("#>", 1);
        if (hash == std::string::npos) {
            const size_t close = Text.find('>');
            if (close == std::string::npos) {
                result += '<';
                continue;
            }
            error(result, TAPageProducer::FormatError("Syntax Error: '" + Text.substr(0, close) + "'"));
            Text.erase(0, close + 1);
            continue;
        }
        const std::string tagText = Text.substr(0, hash + 1);
        TStringList parameters;
        // The tag name is lowercased, so "BeginLoop" opens a loop like "beginloop".
        const std::string tag = LowerCase(TAPageProducer::SplitTag(TAPageProducer::StripEnds(tagText, "<#>"), parameters));
        if (tag != "beginloop") {
            Text.erase(0, hash + 2);
            result += "[" + tag + " " + std::to_string(Level) + "." + std::to_string(Index) + "]";
            if (tag == "stop")
                Cancel = true;
            continue;
        }
        size_t end = std::string::npos;
        // Finds the matching endloop: each "<#beginloop" after this tag deepens the count, and the
        // "<#endloop" met at depth zero closes this loop.
        for (size_t i = hash + 1, inner = 0; i + 7 <= Text.size() && end == std::string::npos; ++i) {
            if (Text.compare(i, 11, "<#beginloop") == 0)
                ++inner;
            else if (Text.compare(i, 9, "<#endloop") == 0 && inner-- == 0)
                end = i;
        }
        // If no "#>" follows the matching endloop, only the beginloop tag is consumed. Its body
        // then expands at the current level after the echoed tag and error.
        const size_t endTagEnd = end == std::string::npos ? end : Text.find("#>", end);
        if (endTagEnd == std::string::npos) {
            error(result, tagText + TAPageProducer::FormatError("BEGINLOOP without ENDLOOP tag"));
            Text.erase(0, hash + 2);
            continue;
        }
        const std::string body = Text.substr(hash + 2, end - hash - 2);
        Text.erase(0, endTagEnd + 2);
        // With no count the loop runs 999 rounds; an empty count gives -1 and so no rounds; a
        // non-numeric count parses as 0.
        int rounds = 999;
        for (int i = 0; i < parameters.Count(); ++i)
            if (parameters.Names(i) == "count")
                rounds = parameters.ValueFromIndex(i).empty() ? -1 : StrToIntDef(parameters.ValueFromIndex(i), 0);
        for (int m = 0; m < rounds; ++m) {
            Cancel = false; // one flag for all levels: a cancel inside an inner loop ends the outer one too
            result += Model(body, Level + 1, m, Cancel);
            if (Cancel)
                break;
        }
    }
    return result;
}

TEST(PageProducer, RandomTemplatesExpandAsTheRulesSay)
{
    static const char* const pieces[] = {"<#beginloop count=2#>", "<#beginloop count=3#>", "<#endloop#>", "<#beginloop",
                                         "<#endloop", "<#BeginLoop count=2#>", "<#stop#>", "<#t#>", "<#a x=\"1 2\"#>",
                                         "<#", "#>", "<", ">", "#", " ", "\r\n", "x", "beginloop", "count=", "\""};
    // The fixed seed makes failures repeat. Pieces include half marks, stray '#' and '>', mixed
    // case names and quotes, so most documents exercise the error paths.
    std::mt19937 random(114);
    for (int round = 0; round < 3000; ++round) {
        std::string doc;
        for (size_t n = std::uniform_int_distribution<size_t>(0, 30)(random); n > 0; --n)
            doc += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
        TAPageProducer p(nullptr);
        Describe(p);
        bool cancel = false;
        ASSERT_EQ(p.ExpandText(doc), Model(doc, 0, 0, cancel)) << doc;
    }
}

TEST(PageProducer, HandlerGetsParameters)
{
    std::vector<std::string> seen;
    TAPageProducer p(nullptr);
    p.OnHtmlTag = [&](TObject* Sender, const std::string& Tag, TStrings& Parameters, std::string& Text, int, int,
                      bool&) {
        EXPECT_EQ(Sender, &p);
        seen.push_back(Tag);
        for (const auto& line : Lines(Parameters))
            seen.push_back(line);
        Text = "ok";
    };
    // A quoted value keeps its space and loses its quotes, and spaces around '=' are dropped. An
    // unclosed quote keeps the tab and the rest in one value.
    EXPECT_EQ(p.ExpandText("<#Link href=\"a b.html\"  target = _top\tx=\"open#>!"), "ok!");
    EXPECT_EQ(seen, (std::vector<std::string>{"link", "href=a b.html", "target=_top\tx=\"open"}));
}

TEST(PageProducer, WithoutHandlerTagsAreDroppedAlone)
{
    TAPageProducer p(nullptr);
    // Without a handler, tags give no text, and a loop's body appears once rather than repeated.
    EXPECT_EQ(p.ExpandText("a<#x#>b<#beginloop#>c<#endloop#>d"), "abcd");
}

TEST(PageProducer, HandlerExceptionGivesEmptyContent)
{
    TAPageProducer p(nullptr);
    p.OnHtmlTag = [](TObject*, const std::string&, TStrings&, std::string&, int, int, bool&) {
        throw std::runtime_error("broken");
    };
    // A handler exception discards the text already produced instead of returning part of it.
    EXPECT_EQ(p.ExpandText("text <#x#>"), "");
}

TEST(PageProducer, HtmlFileLoadsWithCrLfLines)
{
    const std::string folder = MakeTestFolder("page");
    std::ofstream(folder + "/page.html") << "<h1><#t#></h1>\n<p>x</p>";
    TAPageProducer p(nullptr);
    Describe(p);
    p.HtmlFile = folder + "/page.html";
    // The file is read as lines joined by CRLF, with one after the last line too, and loading also
    // replaces HtmlDoc.
    EXPECT_EQ(p.Content(), "<h1>[t 0.0]</h1>\r\n<p>x</p>\r\n");
    EXPECT_EQ(p.HtmlDoc, "<h1><#t#></h1>\r\n<p>x</p>\r\n");

    // When the file is missing, HtmlDoc keeps the value set here and Content expands it.
    p.HtmlFile = folder + "/missing.html";
    p.HtmlDoc = "kept <#t#>";
    EXPECT_EQ(p.Content(), "kept [t 0.0]");
    EXPECT_EQ(p.HtmlDoc, "kept <#t#>");
}

} // namespace
