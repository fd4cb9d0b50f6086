// Times the XML parser on one element with many attributes (the case that used to grow with the
// square of the attribute count), next to a document of as many small elements, and prints the
// milliseconds per parse: build/default/bench/xml_attributes_bench [largest count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Usage.h"
#include "xmllang/Axmlparser.h"

namespace {

double ParseMilliseconds(const std::string& Text, int& Attributes)
{
    TAXmlParser parser(nullptr);
    parser.Xml().SetText(Text);
    const auto start = std::chrono::steady_clock::now();
    parser.ParseXml();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    Attributes = 0;
    for (int i = 0; i < parser.XmlNodes().Count(); ++i) {
        const TAXmlNode* node = parser.XmlNodes().GetNode(i);
        Attributes += node->Attributes.Count();
        for (int k = 0; k < node->Children.Count(); ++k)
            Attributes += node->Children.GetNode(k)->Attributes.Count();
    }
    return took.count();
}

const char* Usage =
    "usage: xml_attributes_bench [COUNT]\n"
    "Times the XML parser on one element with 1,000 to COUNT attributes (100,000 unless given) beside\n"
    "a document of as many small elements, in milliseconds per parse.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::printf("%10s  %22s  %22s\n", "count", "one element, ms", "as many elements, ms");
    for (int count = 1000; count <= largest; count *= 10) {
        std::string wide = "<a", many = "<r>";
        for (int i = 0; i < count; ++i) {
            wide += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
            many += "<e a=\"v" + std::to_string(i) + "\"/>";
        }
        wide += "/>";
        many += "</r>";
        int wideRead = 0, manyRead = 0;
        const double wideMs = ParseMilliseconds(wide, wideRead);
        const double manyMs = ParseMilliseconds(many, manyRead);
        std::printf("%10d  %14.1f (%6d)  %14.1f (%6d)\n", count, wideMs, wideRead, manyMs, manyRead);
    }
    return 0;
}
