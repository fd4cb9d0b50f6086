#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "mail/Apageproducer.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

const std::string Red = "<font color=\"#ff0000\">*** ";
const std::string RedEnd = " ***</font>";

// Replaces every tag by "[name level.index]"; the tag "stop" cancels the running loop.
void Describe(TAPageProducer& P)
{
    P.OnHtmlTag = [](TObject*, const std::string& Tag, TStrings&, std::string& Text, int Level, int Index,
                     bool& Cancel) {
        Text = "[" + Tag + " " + std::to_string(Level) + "." + std::to_string(Index) + "]";
        if (Tag == "stop")
            Cancel = true;
    };
}

TEST(PageProducer, TemplatesExpand)
{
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

TEST(PageProducer, DeepNestingStopsWithAnErrorAndCompletes)
{
    std::string doc;
    for (int i = 0; i < 200; ++i)
        doc += "<#beginloop count=1#>";
    doc += "<#x#>";
    for (int i = 0; i < 200; ++i)
        doc += "<#endloop#>";
    TAPageProducer p(nullptr);
    Describe(p);
    EXPECT_EQ(p.ExpandText(doc), Red + "Loops nested too deeply" + RedEnd);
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
    EXPECT_EQ(p.ExpandText("<#Link href=\"a b.html\"  target = _top\tx=\"open#>!"), "ok!");
    EXPECT_EQ(seen, (std::vector<std::string>{"link", "href=a b.html", "target=_top\tx=\"open"}));
}

TEST(PageProducer, WithoutHandlerTagsAreDroppedAlone)
{
    TAPageProducer p(nullptr);
    EXPECT_EQ(p.ExpandText("a<#x#>b<#beginloop#>c<#endloop#>d"), "abcd");
}

TEST(PageProducer, HandlerExceptionGivesEmptyContent)
{
    TAPageProducer p(nullptr);
    p.OnHtmlTag = [](TObject*, const std::string&, TStrings&, std::string&, int, int, bool&) {
        throw std::runtime_error("broken");
    };
    EXPECT_EQ(p.ExpandText("text <#x#>"), "");
}

TEST(PageProducer, HtmlFileLoadsWithCrLfLines)
{
    const std::string folder = MakeTestFolder("page");
    std::ofstream(folder + "/page.html") << "<h1><#t#></h1>\n<p>x</p>";
    TAPageProducer p(nullptr);
    Describe(p);
    p.HtmlFile = folder + "/page.html";
    EXPECT_EQ(p.Content(), "<h1>[t 0.0]</h1>\r\n<p>x</p>\r\n");
    EXPECT_EQ(p.HtmlDoc, "<h1><#t#></h1>\r\n<p>x</p>\r\n");

    p.HtmlFile = folder + "/missing.html";
    p.HtmlDoc = "kept <#t#>";
    EXPECT_EQ(p.Content(), "kept [t 0.0]");
    EXPECT_EQ(p.HtmlDoc, "kept <#t#>");
}

} // namespace
