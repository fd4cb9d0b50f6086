#include "os/Charsets.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

std::string Lower(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::tolower(c); });
    return Text;
}

// The names of RFC 1556 for Arabic and Hebrew text in logical ("-i") or explicit ("-e") order:
// the bytes are those of the base set, which is the name iconv knows.
std::string BaseSet(const std::string& Name)
{
    if (Name.ends_with("-i") || Name.ends_with("-e")) {
        const std::string base = Name.substr(0, Name.size() - 2);
        for (const char* set : {"iso-8859-6", "iso_8859-6", "iso-8859-8", "iso_8859-8"})
            if (base == set)
                return base;
    }
    return Name;
}

} // namespace

bool CharsetToUtf8(const std::string& Charset, const std::string& Bytes, std::string& Utf8)
{
    const std::string name = BaseSet(Lower(Charset));
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
        Utf8 = Bytes;
        return true;
    }
    // Names reach iconv only as plain set names: no "//" suffixes that change its behaviour.
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:") != std::string::npos)
        return false;
    const iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string out(Bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(Bytes.data());
    size_t inLeft = Bytes.size();
    char* to = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0 && ok) {
        if (iconv(converter, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(to - out.data());
            out.resize(out.size() * 2);
            to = out.data() + used;
            outLeft = out.size() - used;
        } else {
            ok = false; // a byte sequence that is not text in that set, or one cut short
        }
    }
    // Flushes a shift state (stateful sets such as ISO-2022-JP end with one).
    if (ok && iconv(converter, nullptr, nullptr, &to, &outLeft) == static_cast<size_t>(-1))
        ok = false;
    iconv_close(converter);
    if (!ok)
        return false;
    out.resize(static_cast<size_t>(to - out.data()));
    Utf8 = std::move(out);
    return true;
}
