// How long a message takes to save when one of its header lines is long: a line of words (broken
// at its blanks into lines of MaxLineLength) and a line without blanks (written whole), for lines
// of 1 and 4 MB (or the sizes in MB given as arguments). Prints the median of 5 runs of each and
// the time per MB of the line; a time per MB that stays the same as the line grows is linear.
//
//   mail_header_save_bench [MB ...]

#include <cstdio>
#include <string>
#include <vector>

#include "MedianTime.h"
#include "SizeArguments.h"
#include "base/Usage.h"
#include "mail/Message.h"
#include "rtl/Streams.h"

namespace {

// About Bytes bytes of words of 2 to 9 letters between single blanks, or letters alone.
std::string Value(size_t Bytes, bool Blanks)
{
    std::string value;
    value.reserve(Bytes + 10);
    for (unsigned word = 0; value.size() < Bytes; ++word) {
        if (Blanks && !value.empty())
            value += ' ';
        value.append(2 + word % 8, static_cast<char>('a' + word % 26));
    }
    return value;
}

const char* Usage =
    "usage: mail_header_save_bench [MB ...]\n"
    "Times saving a message with one long header line, with blanks and without, for lines of 1 and\n"
    "4 MB unless sizes in MB are given, and prints the time per MB.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const std::vector<size_t> sizes = SizesInMb(argc, argv, {1, 4});

    std::printf("%-14s %8s %10s %12s\n", "line", "line MB", "save ms", "save ms/MB");
    for (const bool blanks : {true, false}) {
        for (const size_t mb : sizes) {
            const std::string value = Value(mb << 20, blanks);
            TARfc822Message message(nullptr);
            message.Init();
            message.Body.SetText("body\r\n");
            TStringList header;
            header.Add("X-Long: " + value);
            message.SetHeader(header);
            const double lineMb = static_cast<double>(value.size()) / (1 << 20);
            const double save = MedianMs([&] {
                TMemoryStream saved;
                message.Save(saved);
            });
            std::printf("%-14s %8.1f %10.0f %12.1f\n", blanks ? "with blanks" : "without blanks", lineMb, save,
                        save / lineMb);
            std::fflush(stdout);
        }
    }
}
