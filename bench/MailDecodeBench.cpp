// How long a message with one large text part takes to load (which decodes the part into Body)
// and to export (decoding it into a file), with the part in base64, quoted-printable and 7bit,
// for parts of 5, 20 and 50 MB (or the sizes in MB given as arguments). Prints the median of 5
// runs of each and the time per MB of the part; a time per MB that stays the same as the part
// grows is linear.
//
//   mail_decode_bench [MB ...]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MedianTime.h"
#include "SizeArguments.h"
#include "base/Usage.h"
#include "mail/Message.h"

namespace {

// Lines of text of about Bytes bytes, with Latin-1 letters that quoted-printable escapes.
std::string Text(size_t Bytes, bool Latin1)
{
    std::string text;
    text.reserve(Bytes + 100);
    for (unsigned line = 0; text.size() < Bytes; ++line) {
        for (unsigned i = 0; i < 70; ++i)
            text += Latin1 && (line + i) % 23 == 0 ? '\xE9' : static_cast<char>('a' + (line * 7 + i) % 26);
        text += "\r\n";
    }
    return text;
}

std::string Encoded(const std::string& Encoding, const std::string& Text)
{
    TARfc822Converter converter(nullptr);
    converter.InputType = rdtBinary;
    converter.OutputType = Encoding == "base64" ? rdtBase64 : Encoding == "quoted-printable" ? rdtQuotedText : rdtBinary;
    converter.Write(Text);
    converter.Close();
    return converter.ReadString();
}

const char* Usage =
    "usage: mail_decode_bench [MB ...]\n"
    "Times loading and exporting a message with one text part in base64, quoted-printable and 7bit,\n"
    "for parts of 5, 20 and 50 MB unless sizes in MB are given, and prints the time per MB.\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    const std::vector<size_t> sizes = SizesInMb(argc, argv, {5, 20, 50});
    // A folder of this run's own, removed at the end.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mail_decode_bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "message.eml").string(), exported = (folder / "part.txt").string();

    std::printf("%-18s %8s %10s %12s %10s %12s\n", "encoding", "part MB", "load ms", "load ms/MB", "export ms",
                "export ms/MB");
    for (const char* encoding : {"base64", "quoted-printable", "7bit"}) {
        for (const size_t mb : sizes) {
            // A part of about mb MB as it stands in the file.
            const size_t target = mb << 20;
            const bool latin1 = std::string(encoding) != "7bit";
            const std::string sample = Encoded(encoding, Text(1 << 20, latin1));
            const double growth = static_cast<double>(sample.size()) / (1 << 20);
            const std::string part = Encoded(encoding, Text(static_cast<size_t>(static_cast<double>(target) / growth), latin1));
            std::ofstream(file, std::ios::binary)
                << "Subject: bench\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                   "Content-Transfer-Encoding: " << encoding << "\r\n\r\n" << part;
            const double partMb = static_cast<double>(part.size()) / (1 << 20);

            TARfc822Message message(nullptr);
            const double load = MedianMs([&] { message.Load(file); });
            const double save = MedianMs([&] { message.BodyStructure.Items(0)->Export(exported, rdtNone); });
            std::printf("%-18s %8.1f %10.0f %12.1f %10.0f %12.1f\n", encoding, partMb, load, load / partMb, save,
                        save / partMb);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
}
