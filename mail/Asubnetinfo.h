#pragma once
// TASubnetInfo: finds the local IPv4 subnet when it is made and lists every address of a
// subnet. Address and mask can also be set by hand, as dotted texts or octet by octet
// (Addr3 and Mask3 hold the first octet).
//
// Addresses holds at most MaxSubnetAddresses entries, the lowest ones: a wide mask (a /8 lists
// over 16 million addresses) would otherwise exhaust the memory.

#include <string>

#include "rtl/Component.h"
#include "rtl/StringList.h"

constexpr int MaxSubnetAddresses = 65536;

class TASubnetInfo : public TComponent {
public:
    explicit TASubnetInfo(TComponent* Owner);
    ~TASubnetInfo() override;

    const std::string& SubnetAddress() const { return subnetAddress_; }
    const std::string& SubnetMask() const { return subnetMask_; }
    const TStrings& Addresses() const { return addresses_; }
    int Addr0() const { return addr_[0]; }
    int Addr1() const { return addr_[1]; }
    int Addr2() const { return addr_[2]; }
    int Addr3() const { return addr_[3]; }
    int Mask0() const { return mask_[0]; }
    int Mask1() const { return mask_[1]; }
    int Mask2() const { return mask_[2]; }
    int Mask3() const { return mask_[3]; }

    // Detects the local subnet: the first address whose first octet is neither 0 nor 127
    // (otherwise the last one), masked.
    void Init();
    // Rebuilds the two texts and the address list from the octets.
    void Update();

    void SetAddress(const std::string& Text);
    void SetMask(const std::string& Text);
    // Values outside 0..255 are ignored; the list is rebuilt either way.
    void SetAddr0(int Value) { SetOctet(addr_, 0, Value); }
    void SetAddr1(int Value) { SetOctet(addr_, 1, Value); }
    void SetAddr2(int Value) { SetOctet(addr_, 2, Value); }
    void SetAddr3(int Value) { SetOctet(addr_, 3, Value); }
    void SetMask0(int Value) { SetOctet(mask_, 0, Value); }
    void SetMask1(int Value) { SetOctet(mask_, 1, Value); }
    void SetMask2(int Value) { SetOctet(mask_, 2, Value); }
    void SetMask3(int Value) { SetOctet(mask_, 3, Value); }
    void SetAddressList(const TStrings& List);

    // Whether the dotted address is in Addresses.
    bool Contains(const std::string& Text) const;

private:
    void SetOctet(int (&Octets)[4], int Index, int Value);
    // SetAddress and SetMask: the dotted Text into Octets, first octet into index 3.
    void SetDotted(const std::string& Text, const std::string& Current, int (&Octets)[4]);

    std::string subnetAddress_;
    std::string subnetMask_;
    TStringList addresses_;
    int addr_[4] = {0, 0, 0, 0};
    int mask_[4] = {255, 255, 255, 255};
};
