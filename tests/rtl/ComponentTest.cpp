/*
 * Records the order in which TComponent objects are destroyed. Deleting an owner frees its owned
 * components from the last created back to the first, and each of those frees its own in turn. A
 * component deleted on its own drops out of its owner's list, and FindComponent matches names
 * regardless of letter case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Component.h"

namespace {

class TRecorded : public TComponent {
public:
    TRecorded(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log)
    {
        SetName(std::move(name));
    }
    ~TRecorded() override { log_.push_back(Name()); }

private:
    std::vector<std::string>& log_;
};

TEST(Component, OwnerFreesWhatItOwnsLastCreatedFirst)
{
    std::vector<std::string> freed;
    auto* owner = new TRecorded(nullptr, "owner", freed);
    auto* a = new TRecorded(owner, "a", freed);
    // Owned by a, not by owner, so it is freed when a is, after a's name is logged.
    new TRecorded(a, "a1", freed);
    new TRecorded(owner, "b", freed);
    new TRecorded(owner, "c", freed);
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->FindComponent("B")->Name(), "b");
    delete owner;
    // Each destructor body runs before its base frees what the component owns.
    EXPECT_EQ(freed, (std::vector<std::string>{"owner", "c", "b", "a", "a1"}));
}

TEST(Component, FreedComponentLeavesItsOwnersList)
{
    std::vector<std::string> freed;
    TRecorded owner(nullptr, "owner", freed);
    auto* a = new TRecorded(&owner, "a", freed);
    new TRecorded(&owner, "b", freed);
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name(), "b");
    EXPECT_EQ(owner.FindComponent("a"), nullptr);
}

} // namespace
