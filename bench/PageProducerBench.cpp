// Times the page producer on templates of growing size: plain HTML, tags a handler fills,
// unterminated tags and loops without an end, and loops that run away. Each kind doubles its
// size until one expansion takes longer than the time given (seconds, the first argument,
// default 10) or the largest size is reached; time that grows twice with twice the template
// is linear, four times quadratic.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/Usage.h"
#include "mail/Apageproducer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const std::string& Piece, size_t Bytes)
{
    std::string text;
    text.reserve(Bytes + Piece.size());
    while (text.size() < Bytes)
        text += Piece;
    return text;
}

void Fill(TAPageProducer& Producer)
{
    Producer.OnHtmlTag = [](TObject*, const std::string& Tag, TStrings&, std::string& Text, int, int, bool&) {
        Text = Tag;
    };
}

void Run(const char* Name, const std::function<std::string(size_t)>& Make, size_t From, size_t To, double Budget)
{
    std::printf("%s\n%12s %12s %10s %10s\n", Name, "bytes in", "bytes out", "seconds", "MB/s");
    for (size_t size = From; size <= To; size *= 2) {
        const std::string doc = Make(size);
        TAPageProducer producer(nullptr);
        Fill(producer);
        const auto start = Clock::now();
        const std::string content = producer.ExpandText(doc);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%12zu %12zu %10.3f %10.2f\n", doc.size(), content.size(), seconds,
                    static_cast<double>(doc.size()) / 1e6 / seconds);
        if (seconds > Budget)
            break;
    }
    std::printf("\n");
}

const char* Usage =
    "usage: page_producer_bench [SECONDS]\n"
    "Times the page producer on templates of growing size, each kind doubling its size until one\n"
    "expansion takes longer than SECONDS (10 unless given), and prints the times.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const double budget = argc > 1 ? std::atof(argv[1]) : 10.0;
    const size_t mb = 1 << 20;
    Run("plain HTML", [](size_t n) { return Repeat("<p class=\"x\">Some text <b>bold</b> a < b</p>\r\n", n); },
        mb / 4, 16 * mb, budget);
    Run("tags filled by a handler", [](size_t n) { return Repeat("<td><#cell name=\"v\"#></td>", n); }, mb / 4,
        16 * mb, budget);
    Run("unterminated tags \"<#a \"", [](size_t n) { return Repeat("<#a ", n); }, 16 * 1024, 4 * mb, budget);
    Run("loops without an end", [](size_t n) { return Repeat("<#beginloop#>", n); }, 16 * 1024, 4 * mb, budget);
    Run("loops whose end tag is unterminated", [](size_t n) {
        return Repeat("<#beginloop#>", n / 2) + Repeat("<#endloop", n / 2);
    }, 16 * 1024, 4 * mb, budget);
    Run("three nested loops without a count", [](size_t n) {
        return "<#beginloop#><#beginloop#><#beginloop#>" + Repeat("x", n) + "<#endloop#><#endloop#><#endloop#>";
    }, 64, 64, budget);
}
