#include "Printers.h"

#include <cups/cups.h>

namespace {

// The destinations of the print server and the user's options, freed at the end of the scope.
class TDestinations {
public:
    TDestinations() : count_(cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_)) {}
    ~TDestinations() { cupsFreeDests(count_, dests_); }
    TDestinations(const TDestinations&) = delete;
    TDestinations& operator=(const TDestinations&) = delete;

    int Count() const { return count_; }
    cups_dest_t* Dests() const { return dests_; }
    const cups_dest_t* begin() const { return dests_; }
    const cups_dest_t* end() const { return dests_ + count_; }

private:
    cups_dest_t* dests_ = nullptr;
    int count_;
};

std::string Option(const cups_dest_t& Dest, const char* Name)
{
    const char* value = cupsGetOption(Name, Dest.num_options, Dest.options);
    return value ? value : "";
}

} // namespace

std::vector<TPrinterDevice> GetPrinterDevices(std::string& Default)
{
    Default.clear();
    std::vector<TPrinterDevice> devices;
    const TDestinations destinations;
    for (const cups_dest_t& dest : destinations) {
        if (dest.is_default)
            Default = dest.name;
        if (!dest.instance)
            devices.push_back(
                {dest.name, Option(dest, "printer-make-and-model"), WithoutUserInfo(Option(dest, "device-uri"))});
    }
    return devices;
}

bool SetDefaultPrinter(const std::string& Name)
{
    const TDestinations destinations;
    if (!cupsGetDest(Name.c_str(), nullptr, destinations.Count(), destinations.Dests()))
        return false;
    cupsSetDefaultDest(Name.c_str(), nullptr, destinations.Count(), destinations.Dests());
    return cupsSetDests2(CUPS_HTTP_DEFAULT, destinations.Count(), destinations.Dests()) == 0;
}

std::string WithoutUserInfo(const std::string& Uri)
{
    const size_t scheme = Uri.find("://");
    if (scheme == std::string::npos)
        return Uri;
    const size_t authority = scheme + 3;
    const size_t path = Uri.find_first_of("/?#", authority);
    const size_t at = Uri.rfind('@', path == std::string::npos ? std::string::npos : path);
    if (at == std::string::npos || at < authority)
        return Uri;
    return Uri.substr(0, authority) + Uri.substr(at + 1);
}
