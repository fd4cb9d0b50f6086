/*
 * Turns the C library's LC_TIME time format into a time picture and stores it with the locale's AM
 * and PM texts. AppendPieces splits a strftime format into fields and text, calling itself for
 * compound conversions. TimePictureOfLocaleFormat trims blanks at both ends, quotes text through
 * PictureText and falls back when no hour field appears. GetLocaleFormatSettings reads the user's
 * LC_TIME through a separate locale object and feeds it in.
 */
#include "LocaleFormats.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <vector>

#include "rtl/DateTime.h"

namespace {

// A piece of a picture: a field ("hh", "nn", "AMPM") or text.
struct TPiece {
    // True for a picture field held in Text; false for literal characters, which are quoted as
    // needed.
    bool Field;
    std::string Text;
};

void AppendPieces(const std::string& Format, const std::string& AmPmFormat, bool InAmPm, std::vector<TPiece>& Pieces)
{
    // Appends to the last piece when it is text, so a run of literal characters becomes one piece.
    auto text = [&](char c) {
        if (Pieces.empty() || Pieces.back().Field)
            Pieces.push_back({false, ""});
        Pieces.back().Text += c;
    };
    auto field = [&](const char* Picture) { Pieces.push_back({true, Picture}); };
    for (size_t i = 0; i < Format.size(); ++i) {
        if (Format[i] != '%') {
            text(Format[i]);
            continue;
        }
        // %[flag][width][E|O]conversion
        char flag = 0;
        // Any number of flags may come, and the last one decides the padding.
        while (i + 1 < Format.size() && std::strchr("-_0^#", Format[i + 1]) != nullptr)
            flag = Format[++i];
        while (i + 1 < Format.size() && Format[i + 1] >= '0' && Format[i + 1] <= '9')
            ++i;
        if (i + 1 < Format.size() && (Format[i + 1] == 'E' || Format[i + 1] == 'O'))
            ++i;
        // A '%' at the very end of the format has no conversion and is dropped.
        if (++i >= Format.size())
            break;
        const char conversion = Format[i];
        // With no flag, %H, %I, %M and %S pad to two digits as strftime does, and "%0k" gives
        // "hh".
        const bool zeros = flag == '0' || (flag == 0 && std::strchr("HIMS", conversion) != nullptr);
        switch (conversion) {
        case 'H': case 'I': case 'k': case 'l': field(zeros ? "hh" : "h"); break;
        case 'M': field(zeros ? "nn" : "n"); break;
        case 'S': field(zeros ? "ss" : "s"); break;
        case 'p': case 'P': field("AMPM"); break;
        case 'T': AppendPieces("%H:%M:%S", AmPmFormat, InAmPm, Pieces); break;
        case 'R': AppendPieces("%H:%M", AmPmFormat, InAmPm, Pieces); break;
        case 'r':
            // InAmPm stops the recursion. When AmPmFormat itself holds %r, the inner %r takes
            // "%I:%M:%S %p" instead of expanding AmPmFormat again.
            AppendPieces(InAmPm || AmPmFormat.empty() ? "%I:%M:%S %p" : AmPmFormat, AmPmFormat, true, Pieces);
            break;
        case 'n': case 't': text(' '); break;
        case '%': text('%'); break;
        default: break;
        }
    }
}

// Text as a picture writes it: in double quotes (a double quote of its own cannot be written
// there and goes), unless it holds only characters that no picture letter takes.
std::string PictureText(const std::string& Text)
{
    if (Text.find_first_not_of(" :.") == std::string::npos)
        return Text;
    std::string quoted = "\"";
    for (char c : Text)
        if (c != '"')
            quoted += c;
    return quoted + "\"";
}

} // namespace

std::string TimePictureOfLocaleFormat(const std::string& TimeFormat, const std::string& AmPmFormat)
{
    std::vector<TPiece> pieces;
    AppendPieces(TimeFormat, AmPmFormat, false, pieces);
    // Removes blanks left by dropped conversions. For example, "%H:%M:%S %Z" leaves a trailing " "
    // piece, so the picture is "hh:nn:ss".
    if (!pieces.empty() && !pieces.front().Field)
        pieces.front().Text.erase(0, pieces.front().Text.find_first_not_of(' '));
    if (!pieces.empty() && !pieces.back().Field)
        pieces.back().Text.erase(pieces.back().Text.find_last_not_of(' ') + 1);

    std::string picture;
    bool hours = false;
    for (const TPiece& piece : pieces) {
        // Only an hour field counts, so "%M:%S" alone yields the fallback.
        hours = hours || (piece.Field && piece.Text[0] == 'h');
        if (piece.Field)
            picture += piece.Text;
        else if (!piece.Text.empty())
            picture += PictureText(piece.Text);
    }
    return hours ? picture : "hh:nn:ss";
}

void GetLocaleFormatSettings()
{
    locale_t locale = newlocale(LC_TIME_MASK, "", nullptr);
    if (locale == nullptr)
        locale = newlocale(LC_TIME_MASK, "C", nullptr);
    if (locale == nullptr)
        return;
    // The texts are copied into strings before freelocale, because nl_langinfo_l's results belong
    // to the locale object.
    LongTimeFormat = TimePictureOfLocaleFormat(nl_langinfo_l(T_FMT, locale), nl_langinfo_l(T_FMT_AMPM, locale));
    TimeAMString = nl_langinfo_l(AM_STR, locale);
    TimePMString = nl_langinfo_l(PM_STR, locale);
    freelocale(locale);
}
