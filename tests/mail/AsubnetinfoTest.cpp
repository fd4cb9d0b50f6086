/*
 * Tests TASubnetInfo, which keeps four address octets, four mask octets and a list of host
 * addresses built from them. The list starts at the subnet address and leaves out every address
 * whose last octet is 255, and wide masks are cut off at MaxSubnetAddresses. Contains looks an
 * address up in that list. A TASubnetInfo built without any setters detects its subnet from the
 * kernel's table, which the test builds with veth links inside a private network.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "mail/Asubnetinfo.h"
#include "support/PrivateNetwork.h"
#include "support/TestHelpers.h"

namespace {

// Prints the octet fields directly rather than through SubnetAddress, so values such as 999 that
// were stored without a range check still show.
std::string Octets(const TASubnetInfo& S)
{
    return std::to_string(S.Addr3()) + "." + std::to_string(S.Addr2()) + "." + std::to_string(S.Addr1()) + "." +
           std::to_string(S.Addr0()) + "/" + std::to_string(S.Mask3()) + "." + std::to_string(S.Mask2()) + "." +
           std::to_string(S.Mask1()) + "." + std::to_string(S.Mask0());
}

// A subnet set by hand: 192.168.1.0/24.
void SetClassC(TASubnetInfo& S)
{
    S.SetMask("255.255.255.0");
    S.SetAddress("192.168.1.0");
}

TEST(SubnetInfo, ListsTheAddressesOfTheSubnet)
{
    const struct {
        const char* address;
        const char* mask;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {"192.168.1.0", "255.255.255.0", 255, "192.168.1.0", "192.168.1.254"},
        {"10.1.2.8", "255.255.255.248", 8, "10.1.2.8", "10.1.2.15"},
        {"10.1.2.248", "255.255.255.248", 7, "10.1.2.248", "10.1.2.254"}, // 255 never appears
        {"172.16.0.0", "255.255.254.0", 510, "172.16.0.0", "172.16.1.254"},
        {"172.16.0.0", "255.255.0.0", 255 * 255, "172.16.0.0", "172.16.254.254"},
        {"10.0.0.0", "255.0.0.0", MaxSubnetAddresses, "10.0.0.0", "10.1.2.0"}, // wide masks stop at the limit
        {"300.1.1.1", "255.255.255.255", 0, "", ""},
    };
    for (const auto& c : cases) {
        TASubnetInfo s(nullptr);
        s.SetMask(c.mask);
        s.SetAddress(c.address);
        EXPECT_EQ(s.SubnetAddress(), c.address);
        EXPECT_EQ(s.SubnetMask(), c.mask);
        ASSERT_EQ(s.Addresses().Count(), c.count) << c.address;
        if (c.count > 0) {
            EXPECT_EQ(s.Addresses().Strings(0), c.first);
            EXPECT_EQ(s.Addresses().Strings(c.count - 1), c.last);
        }
    }
}

TEST(SubnetInfo, Setters)
{
    TASubnetInfo s(nullptr);
    SetClassC(s);
    // 300 is ignored and the octet stays 0. The list is rebuilt anyway, and still has 255 entries.
    s.SetAddr0(300); // out of range: kept, list rebuilt
    EXPECT_EQ(Octets(s), "192.168.1.0/255.255.255.0");
    EXPECT_EQ(s.Addresses().Count(), 255);
    s.SetAddr0(250);
    EXPECT_EQ(s.SubnetAddress(), "192.168.1.250");
    EXPECT_EQ(s.Addresses().Count(), 5);
    // -1 leaves Mask0 at 0, while 0 for Mask3 is accepted.
    s.SetMask0(-1);
    s.SetMask3(0);
    EXPECT_EQ(s.SubnetMask(), "0.255.255.0");

    const struct {
        const char* text;
        const char* octets;
        const char* subnetAddress;
    } cases[] = {
        {"10.20.30", "10.20.1.0/255.255.255.0", "192.168.1.0"}, // three parts: two octets, no rebuild
        {"10.20.30.", "10.20.30.0/255.255.255.0", "192.168.1.0"},
        {"x.20.30.40", "0.20.30.40/255.255.255.0", "0.20.30.40"},
        {"1..2.3", "1.168.1.0/255.255.255.0", "192.168.1.0"},
        {"", "192.168.1.0/255.255.255.0", "192.168.1.0"},
        {"999.1.2.3", "999.1.2.3/255.255.255.0", "999.1.2.3"}, // no range test here
    };
    for (const auto& c : cases) {
        TASubnetInfo t(nullptr);
        SetClassC(t);
        t.SetAddress(c.text);
        EXPECT_EQ(Octets(t), c.octets) << c.text;
        EXPECT_EQ(t.SubnetAddress(), c.subnetAddress) << c.text;
    }
}

TEST(SubnetInfo, ContainsSearchesTheWholeList)
{
    TASubnetInfo s(nullptr);
    SetClassC(s);
    for (const auto& [text, inside] : {std::pair{"192.168.1.77", true}, std::pair{"192.168.1.100", true},
                                       std::pair{"192.168.1.254", true}, std::pair{"192.168.1.255", false},
                                       std::pair{"192.168.2.1", false}, std::pair{"", false}})
        EXPECT_EQ(s.Contains(text), inside) << text;

    TStringList list;
    list.Add("10.0.0.1");
    // SetAddressList replaces the list wholesale, even with an address that lies outside the
    // subnet.
    s.SetAddressList(list);
    EXPECT_EQ(Lines(s.Addresses()), std::vector<std::string>{"10.0.0.1"});
}

// The detection reads the kernel's address table inside a network of the test's own.
class SubnetDetection : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!EnterPrivateNetwork(why))
            GTEST_SKIP() << why;
        // What is not there is no failure.
        ASSERT_EQ(std::system("ip addr del 198.18.0.1/32 dev lo 2>/dev/null; true"), 0);
    }
    void TearDown() override
    {
        // Deleting one end of a veth pair also removes its peer.
        EXPECT_EQ(std::system("for l in d0 d1 d2; do ip link del $l 2>/dev/null; done; true"), 0);
    }
};

TEST_F(SubnetDetection, FindsTheFirstAddressBesideLoopback)
{
    // veth pairs stand in for network cards (not every kernel has dummy ones).
    ASSERT_EQ(std::system("ip link add d0 type veth peer name d0p && ip link set d0 up && "
                          "ip addr add 192.168.1.20/24 dev d0 && ip link add d1 type veth peer name d1p && "
                          "ip link set d1 up && ip addr add 192.168.7.9/16 dev d1 && "
                          "ip link add d2 type veth peer name d2p && ip addr add 10.0.0.1/8 dev d2"), // d2 is down
              0);
    TASubnetInfo s(nullptr);
    EXPECT_EQ(s.SubnetAddress(), "192.168.1.0"); // the lowest address of an interface that is up
    EXPECT_EQ(s.SubnetMask(), "255.255.255.0");
    EXPECT_EQ(s.Addresses().Count(), 255);
    EXPECT_TRUE(s.Contains("192.168.1.77"));
    EXPECT_FALSE(s.Contains("192.168.2.77"));
    ASSERT_EQ(std::system("ip link del d0"), 0);
    s.Init();
    EXPECT_EQ(s.SubnetAddress(), "192.168.0.0");
    EXPECT_EQ(s.SubnetMask(), "255.255.0.0");
    EXPECT_EQ(s.Addresses().Count(), 255 * 255);
}

TEST_F(SubnetDetection, OnlyLoopbackKeepsTheListWithinItsLimit)
{
    TASubnetInfo s(nullptr);
    // With only loopback there, the /8 would list far more than the limit, so the count stops at
    // MaxSubnetAddresses.
    EXPECT_EQ(s.SubnetAddress(), "127.0.0.0");
    EXPECT_EQ(s.SubnetMask(), "255.0.0.0");
    EXPECT_EQ(s.Addresses().Count(), MaxSubnetAddresses);
}

} // namespace
