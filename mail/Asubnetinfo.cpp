/*
 * Finds a local IPv4 address and mask in the system's address table and masks the address to its
 * subnet. It then lists the subnet's addresses as dotted strings. Index 3 of each octet array
 * holds the first dotted part, and every setter recomputes the strings and the list through
 * Update.
 */
#include "mail/Asubnetinfo.h"

#include <vector>

#include "os/IpAddressTable.h"
#include "rtl/Strings.h"

namespace {

std::string Dotted(const int (&Octets)[4])
{
    // Octet 3 is written first, matching how Init and SetDotted fill the arrays.
    return IntToStr(Octets[3]) + "." + IntToStr(Octets[2]) + "." + IntToStr(Octets[1]) + "." + IntToStr(Octets[0]);
}

} // namespace

TASubnetInfo::TASubnetInfo(TComponent* Owner) : TComponent(Owner)
{
    Init();
}

TASubnetInfo::~TASubnetInfo() = default;

void TASubnetInfo::Init()
{
    // Nothing is read from the system in design mode.
    if (Designing())
        return;
    std::vector<TIpAddressRow> rows;
    if (!GetIpAddressTable(rows) || rows.empty())
        return;
    for (const TIpAddressRow& row : rows) {
        for (int i = 0; i < 4; ++i) {
            addr_[i] = static_cast<int>((row.Address >> (8 * i)) & 0xFF);
            mask_[i] = static_cast<int>((row.Mask >> (8 * i)) & 0xFF);
        }
        // The first row whose first octet is neither 0 nor 127 is taken; when every row is one of
        // those, the last row stays.
        if (addr_[3] != 0 && addr_[3] != 127)
            break;
    }
    for (int i = 0; i < 4; ++i)
        addr_[i] &= mask_[i];
    Update();
}

void TASubnetInfo::Update()
{
    subnetAddress_ = Dotted(addr_);
    subnetMask_ = Dotted(mask_);
    addresses_.Clear();
    // Each octet runs from its address value while it stays inside the subnet; 255 never appears.
    const auto inside = [this](int Index, int Value) {
        return Value < 255 && (Value & mask_[Index]) == (addr_[Index] & mask_[Index]);
    };
    for (int a = addr_[3]; inside(3, a); ++a)
        for (int b = addr_[2]; inside(2, b); ++b)
            for (int c = addr_[1]; inside(1, c); ++c)
                for (int d = addr_[0]; inside(0, d); ++d) {
                    // The list stops at MaxSubnetAddresses entries, since a wide mask would give
                    // millions.
                    if (addresses_.Count() >= MaxSubnetAddresses)
                        return;
                    addresses_.Add(IntToStr(a) + "." + IntToStr(b) + "." + IntToStr(c) + "." + IntToStr(d));
                }
}

void TASubnetInfo::SetAddress(const std::string& Text) { SetDotted(Text, subnetAddress_, addr_); }

void TASubnetInfo::SetMask(const std::string& Text) { SetDotted(Text, subnetMask_, mask_); }

void TASubnetInfo::SetDotted(const std::string& Text, const std::string& Current, int (&Octets)[4])
{
    // An unchanged or empty text changes nothing.
    if (Text == Current || Text.empty())
        return;
    std::string rest = Text;
    for (int i = 3; i >= 1; --i) {
        const size_t dot = rest.find('.');
        // A text with fewer than three dots stops here. Octets already parsed keep their new
        // values, but no Update follows.
        if (dot == std::string::npos || dot == 0)
            return;
        // A part that is not a number becomes 0.
        Octets[i] = StrToIntDef(rest.substr(0, dot), 0);
        rest.erase(0, dot + 1);
    }
    if (rest.empty())
        return;
    Octets[0] = StrToIntDef(rest, 0);
    Update();
}

void TASubnetInfo::SetOctet(int (&Octets)[4], int Index, int Value)
{
    // A value outside 0 to 255 is ignored, though the lists are still rebuilt.
    if (Value >= 0 && Value <= 255)
        Octets[Index] = Value;
    Update();
}

void TASubnetInfo::SetAddressList(const TStrings& List)
{
    addresses_.Assign(List);
}

bool TASubnetInfo::Contains(const std::string& Text) const
{
    return addresses_.IndexOf(Text) >= 0;
}
