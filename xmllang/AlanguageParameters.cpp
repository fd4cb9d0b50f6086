/*
 * Reads the named parameters of a language profile, kept as name=value lines in a TStrings.
 * GetParameterValue finds one value. GetParameterList builds on it to split a ";" list, and
 * FormatAddress uses that to turn the "AddressFormat" parameter into lines of an address.
 */
#include "xmllang/AlanguageParameters.h"

#include <utility>

#include "rtl/Strings.h"

std::string GetParameterValue(const TStrings& Parameters, const std::string& Name)
{
    const std::string wanted = LowerCase(Name);
    // The name runs up to the first "="; a line without one is all name. So a line "Lang" matches
    // Name "lang" and gives "" as its value.
    for (int i = 0; i < Parameters.Count(); ++i) {
        const std::string line = Parameters.Strings(i);
        const size_t equals = line.find('=');
        if (LowerCase(line.substr(0, equals)) == wanted)
            return equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    return "";
}

std::string GetParameterList(const TStrings& Parameters, const std::string& Name, const std::string& Separator)
{
    std::string rest = GetParameterValue(Parameters, Name);
    // With Separator ";" nothing changes, so the value is returned at once.
    if (rest.empty() || Separator == ";")
        return rest;
    std::string list;
    // Each pass moves one piece and its new separator into list. "a;b;c" with "\r\n" gives
    // "a\r\nb\r\nc".
    for (size_t semicolon = rest.find(';'); semicolon != std::string::npos && semicolon > 0; semicolon = rest.find(';')) {
        list += rest.substr(0, semicolon) + Separator;
        rest.erase(0, semicolon + 1);
    }
    return list + rest;
}

std::string FormatAddress(const TStrings& Parameters, const TAAddress& Address)
{
    const std::string layout = GetParameterList(Parameters, "AddressFormat", "\r\n");
    const std::pair<std::string, const std::string*> tokens[] = {
        {"company", &Address.Company}, {"name", &Address.Name},       {"street", &Address.Street},
        {"zip", &Address.Zip},         {"city", &Address.City},       {"country", &Address.Country},
        {"state", &Address.State}};
    std::string address;
    // At each position the tokens are tried in order, and the first that matches is replaced and
    // skipped whole. "Zip City" gives Zip, a blank, then City; "Names" gives Name followed by "s".
    for (size_t at = 0; at < layout.size();) {
        bool replaced = false;
        for (const auto& [token, part] : tokens) {
            if (at + token.size() <= layout.size() && LowerCase(layout.substr(at, token.size())) == token) {
                address += *part;
                at += token.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            address += layout[at++];
    }
    return address;
}
