/*
 * Tests TStringList's line editing and bounds errors, the object pointers paired with lines, and
 * the rules of sorted mode for order, duplicates and positional edits. It also covers case
 * sensitivity, name=value lines, and conversion to and from text, files and streams. Results are
 * compared through Lines against vectors of strings, and error texts through MessageOf. Each test
 * builds its own lists, and the file test works in a fresh folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

namespace {

using Strings = std::vector<std::string>;

TEST(StringList, AddsInsertsDeletesAndExchanges)
{
    TStringList list;
    // Add returns the index of the new line.
    EXPECT_EQ(list.Add("b"), 0);
    EXPECT_EQ(list.Add("d"), 1);
    list.Insert(0, "a");
    list.Insert(2, "c");
    // Inserting at Count, 4 here, appends.
    list.Insert(4, "e");
    EXPECT_EQ(Lines(list), (Strings{"a", "b", "c", "d", "e"}));
    // Trace: deleting "b" leaves a,c,d,e. Exchanging 0 and 3 gives e,c,d,a. Then index 1 becomes
    // "C".
    list.Delete(1);
    list.Exchange(0, 3);
    list.SetStrings(1, "C");
    EXPECT_EQ(Lines(list), (Strings{"e", "C", "d", "a"}));
    EXPECT_EQ(list.IndexOf("c"), 1); // without regard to case by default
    EXPECT_EQ(list.IndexOf("x"), -1);
    list.SetCaseSensitive(true);
    // Once case-sensitive, "c" no longer matches "C".
    EXPECT_EQ(list.IndexOf("c"), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOutsideTheListRaises)
{
    TStringList list;
    list.Add("a");
    list.Add("b");
    // Each refused call names the bad index. Insert accepts up to Count, 2 here, so 3 is the first
    // bad value. Exchange reports its bad second index.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { list.Strings(2); }, "List index out of bounds (2)"},
        {[&] { list.Strings(-1); }, "List index out of bounds (-1)"},
        {[&] { list.SetStrings(2, "x"); }, "List index out of bounds (2)"},
        {[&] { list.Objects(5); }, "List index out of bounds (5)"},
        {[&] { list.SetObjects(2, nullptr); }, "List index out of bounds (2)"},
        {[&] { list.Delete(2); }, "List index out of bounds (2)"},
        {[&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
        {[&] { list.Exchange(0, 2); }, "List index out of bounds (2)"},
        {[&] { list.Names(-1); }, "List index out of bounds (-1)"},
    };
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(MessageOf<EStringListError>(call), message);
    }
    // The failed calls left the list unchanged.
    EXPECT_EQ(Lines(list), (Strings{"a", "b"}));
}

TEST(StringList, ObjectsTravelWithTheirLinesAndStayTheCallersOwn)
{
    TObject first, second;
    TStringList list;
    list.AddObject("1", &first);
    list.Add("none");
    list.AddObject("2", &second);
    // A line added with Add has a null object.
    EXPECT_EQ(list.Objects(1), nullptr);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Objects(0), &second);
    EXPECT_EQ(list.Objects(2), &first);
    // Sorting moves objects with their lines. "2","none","1" become "1","2","none", and "1" keeps
    // &first.
    list.SetSorted(true);
    EXPECT_EQ(Lines(list), (Strings{"1", "2", "none"}));
    EXPECT_EQ(list.Objects(0), &first);

    TStringList copy;
    copy.Add("old");
    // Assign replaces "old" and copies the pointers, so both lists refer to the same objects.
    copy.Assign(list);
    EXPECT_EQ(Lines(copy), Lines(list));
    EXPECT_EQ(copy.Objects(1), &second);
    list.Delete(0); // the object is not freed: it lives on the stack
    EXPECT_EQ(copy.Objects(0), &first);
}

TEST(StringList, SortedListKeepsOrderAndHandlesDuplicates)
{
    TStringList list;
    list.SetSorted(true);
    for (const char* line : {"MSG_TIMEOUT=x", "ALL=y", "msg_timeout=X", "B=z"})
        list.Add(line);
    // The message table's list: whole lines compared without case, duplicates dropped.
    EXPECT_EQ(Lines(list), (Strings{"ALL=y", "B=z", "MSG_TIMEOUT=x"}));
    // Adding a duplicate is ignored here and returns the index of the existing equal line, 1. The
    // count stays 3.
    EXPECT_EQ(list.Add("b=Z"), 1);
    EXPECT_EQ(list.Count(), 3);

    int index;
    // Find ignores case and reports the match's index.
    EXPECT_TRUE(list.Find("all=Y", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("C", index));
    // On a miss the index is where the line would be inserted: "C" falls after "B=z", at 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("msg_timeout=x"), 2);
    EXPECT_EQ(list.IndexOf("C"), -1);

    list.SetDuplicates(dupAccept);
    // With dupAccept the new line goes in before the equal one already there, at index 1.
    EXPECT_EQ(list.Add("b=z"), 1);
    EXPECT_EQ(Lines(list), (Strings{"ALL=y", "b=z", "B=z", "MSG_TIMEOUT=x"}));

    list.SetDuplicates(dupError);
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("ALL=Y"); }), "String list does not allow duplicates");
    // On a sorted list positional edits raise whatever the duplicates mode is.
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "A"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.SetStrings(0, "A"); }), "Operation not allowed on sorted list");
    EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 1); }), "Operation not allowed on sorted list");
    // None of the refused calls added or changed a line.
    EXPECT_EQ(list.Count(), 4);
}

TEST(StringList, SortingFollowsCaseSensitivity)
{
    TStringList list;
    for (const char* line : {"b", "B", "a", "_", "A"})
        list.Add(line);
    list.SetSorted(true); // stable: equal lines keep their order
    // Without case, letters fold to upper case, so "_" sorts after them.
    EXPECT_EQ(Lines(list), (Strings{"a", "A", "b", "B", "_"}));
    list.SetCaseSensitive(true);
    // Case-sensitive order is byte order: upper-case letters, then "_", then lower-case.
    EXPECT_EQ(Lines(list), (Strings{"A", "B", "_", "a", "b"}));
    list.SetSorted(false);
    // Unsorted, Add appends at index 5.
    list.Add("0");
    EXPECT_EQ(list.Strings(5), "0");
    // Duplicates are a matter of sorted lists only.
    list.SetDuplicates(dupError);
    list.Add("0");
    EXPECT_EQ(list.Count(), 7);
}

TEST(StringList, NameValueLines)
{
    TStringList list;
    // The name is the text before the first "=" and the value the rest, so "a=b" stays whole. A
    // line without "=" has an empty name and value.
    list.SetText("ntp.example=0\r\ntime.example=a=b\r\nno equals\r\n=empty name\r\nNTP.example=5\r\n");
    const std::vector<std::pair<std::string, std::string>> namesAndValues = {
        {"ntp.example", "0"}, {"time.example", "a=b"}, {"", ""}, {"", "empty name"}, {"NTP.example", "5"}};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Names(i), namesAndValues[i].first);
        EXPECT_EQ(list.ValueFromIndex(i), namesAndValues[i].second);
    }
    // Names match without case, and the first of the two matching lines, 0, wins over 4.
    EXPECT_EQ(list.IndexOfName("NTP.EXAMPLE"), 0); // the first of its name
    EXPECT_EQ(list.Values("Ntp.Example"), "0");
    EXPECT_EQ(list.Values("time.example"), "a=b");
    EXPECT_EQ(list.Values("no equals"), "");
    EXPECT_EQ(list.IndexOfName("no equals"), -1);
    // An empty name matches "=empty name", not the line that has no "=".
    EXPECT_EQ(list.IndexOfName(""), 3);
    EXPECT_EQ(list.Values("missing"), "");

    // Trace: an existing name gets its first line's value replaced, and a new name is appended. An
    // empty value deletes the line, and an empty value for an absent name changes nothing.
    list.SetValues("ntp.example", "3");
    list.SetValues("new.example", "1");
    list.SetValues("time.example", "");
    list.SetValues("absent", "");
    EXPECT_EQ(Lines(list), (Strings{"ntp.example=3", "no equals", "=empty name", "NTP.example=5", "new.example=1"}));
}

TEST(StringList, ValuesOfASortedList)
{
    TStringList table;
    table.SetSorted(true);
    table.Add("TEST_TIME=Time:");
    // On a sorted list a new name is inserted in order, before "TEST_TIME".
    table.SetValues("ALL_ADDRESSES", "Use all addresses");
    EXPECT_EQ(Lines(table), (Strings{"ALL_ADDRESSES=Use all addresses", "TEST_TIME=Time:"}));
    EXPECT_EQ(table.Values("all_addresses"), "Use all addresses");
    // An empty value deletes the line, which leaves 1.
    table.SetValues("test_time", "");
    EXPECT_EQ(table.Count(), 1);
    // Rewriting a line in place would break the order.
    EXPECT_THROW(table.SetValues("ALL_ADDRESSES", "x"), EStringListError);
}

TEST(StringList, TextReadsEveryLineEndAndWritesCrLf)
{
    // CR, LF and CRLF each end a line. LF then CR counts as two ends, and a final line end adds no
    // empty line. Blanks and tabs inside lines stay.
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {" a \t\r\n", {" a \t"}},
    };
    TStringList list;
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        list.SetText(text);
        EXPECT_EQ(Lines(list), lines);
    }
    list.SetText("x\ny\rz");
    // Text puts CRLF after every line, including the last.
    EXPECT_EQ(list.Text(), "x\r\ny\r\nz\r\n");
    list.Clear();
    EXPECT_EQ(list.Text(), "");
}

TEST(StringList, FilesAndStreams)
{
    const std::string folder = MakeTestFolder("string-list");
    {
        std::ofstream out(folder + "/mixed.txt", std::ios::binary);
        out << "[SNTP]\r\nntp.example=Example;DE;\nother=x\rlast";
    }
    TStringList list;
    list.LoadFromFile(folder + "/mixed.txt");
    EXPECT_EQ(Lines(list), (Strings{"[SNTP]", "ntp.example=Example;DE;", "other=x", "last"}));

    list.SaveToFile(folder + "/saved.txt");
    std::ifstream in(folder + "/saved.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[SNTP]\r\nntp.example=Example;DE;\r\nother=x\r\nlast\r\n");

    EXPECT_THROW(list.LoadFromFile(folder + "/missing.txt"), EFOpenError);
    // Saving into a missing folder raises EFCreateError.
    EXPECT_THROW(list.SaveToFile(folder + "/no/such/folder.txt"), EFCreateError);

    TMemoryStream stream;
    stream.WriteBuffer("skip\r\none\ntwo", 13);
    stream.SetPosition(6);
    // Loading starts at the stream's position 6, so "skip" is not read.
    list.LoadFromStream(stream);
    EXPECT_EQ(Lines(list), (Strings{"one", "two"}));
    list.SaveToStream(stream);
    // Saving writes at the stream's position, which loading left at 13. The 10 bytes
    // "one\r\ntwo\r\n" give 23.
    EXPECT_EQ(stream.Size(), 23);
}

} // namespace
