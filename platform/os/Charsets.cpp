#include "os/Charsets.h"

#include "rtl/TextEncoding.h"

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

// The name iconv is given for a set: "" for one that is no plain set name, so that no "//"
// suffix changes iconv's behaviour.
std::string IconvName(const std::string& Charset)
{
    const std::string name = BaseSet(Lower(Charset));
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:") == std::string::npos ? name : "";
}

// Sets whose text is read as it is when it is well-formed UTF-8: UTF-8, and US-ASCII (of which
// UTF-8 is a superset).
bool ReadsAsItIs(const std::string& Name)
{
    return Name == "utf-8" || Name == "utf8" || Name == "us-ascii" || Name == "ascii";
}

// At a sequence a conversion cannot convert (given where it stands in the input): how many input
// bytes to step over, with the text to convert in their place; 0 refuses.
using TStuckHandler = std::function<size_t(size_t At, std::string& Instead)>;

// One iconv conversion, closed with the object.
class Converter {
public:
    Converter(const std::string& To, const std::string& From)
        : handle_(To.empty() || From.empty() ? Failed() : iconv_open(To.c_str(), From.c_str()))
    {
    }
    ~Converter()
    {
        if (handle_ != Failed())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return handle_ != Failed(); }

    // Appends In converted to Out; without Stuck a sequence it cannot convert fails it.
    bool Convert(const std::string& In, std::string& Out, const TStuckHandler& Stuck = {})
    {
        std::string buffer(In.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(In.data());
        size_t inLeft = In.size();
        for (;;) {
            char* to = buffer.data();
            size_t outLeft = buffer.size();
            const bool done = iconv(handle_, inLeft > 0 ? &in : nullptr, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
            const int error = errno;
            Out.append(buffer.data(), static_cast<size_t>(to - buffer.data()));
            if (done && inLeft == 0)
                // Flushes a shift state (stateful sets such as ISO-2022-JP end with one).
                return Flush(Out);
            if (done || error == E2BIG)
                continue;
            std::string instead;
            const size_t skip = error == EILSEQ && Stuck ? Stuck(static_cast<size_t>(in - In.data()), instead) : 0;
            if (skip == 0 || skip > inLeft || !Convert(instead, Out))
                return false; // not text in the set, or cut short
            in += skip;
            inLeft -= skip;
        }
    }

private:
    static iconv_t Failed() { return reinterpret_cast<iconv_t>(-1); }

    bool Flush(std::string& Out)
    {
        char buffer[64];
        char* to = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(handle_, nullptr, nullptr, &to, &outLeft) == static_cast<size_t>(-1))
            return false;
        Out.append(buffer, static_cast<size_t>(to - buffer));
        return true;
    }

    iconv_t handle_;
};

} // namespace

bool IsKnownCharset(const std::string& Charset)
{
    const std::string name = IconvName(Charset);
    return ReadsAsItIs(name) || Converter("UTF-8", name).IsOpen();
}

bool CharsetToUtf8(const std::string& Charset, const std::string& Bytes, std::string& Utf8)
{
    const std::string name = IconvName(Charset);
    if (ReadsAsItIs(name)) {
        if (!IsValidUtf8(Bytes))
            return false;
        Utf8 = Bytes;
        return true;
    }
    Converter converter("UTF-8", name);
    std::string out;
    if (!converter.IsOpen() || !converter.Convert(Bytes, out))
        return false;
    Utf8 = std::move(out);
    return true;
}

bool Utf8ToCharset(const std::string& Charset, const std::string& Utf8, std::string& Bytes,
                   const std::function<std::string(char32_t)>& Substitute)
{
    const std::string name = IconvName(Charset);
    Converter converter(name, "UTF-8");
    std::string out;
    // iconv stops at a character the set lacks as it stops at a byte that is no UTF-8: only a
    // whole character is substituted.
    const auto stuck = [&](size_t At, std::string& Instead) -> size_t {
        char32_t code;
        const size_t length = Utf8Sequence(std::string_view(Utf8).substr(At), code);
        if (length > 0)
            Instead = Substitute(code);
        return length;
    };
    if (!converter.IsOpen() ||
        !converter.Convert(Utf8, out, Substitute ? TStuckHandler(stuck) : TStuckHandler()))
        return false;
    Bytes = std::move(out);
    return true;
}
