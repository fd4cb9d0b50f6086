/*
 * Keeps an ownership tree: each component lists the components it owns, and one process-wide
 * recursive mutex guards all lists and owner links. Destroying an owner deletes its children, last
 * first, outside the lock; each child then leaves its owner. takenBy_ marks a child claimed by the
 * thread that deletes its owner. Inserting a component first removes it from its former owner, so
 * it is listed by at most one owner.
 */
#include "Component.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "Exceptions.h"
#include "Strings.h"

std::string TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    // When demangling fails, the mangled name is used; the scope is cut off, so "ns::TApplication"
    // gives "TApplication".
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

namespace {

std::recursive_mutex& ListsLock()
{
    // Recursive because locked members call each other: Components calls ComponentCount, and
    // InsertComponent calls LeaveOwner, which calls RemoveComponent.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

TComponent::TComponent(TComponent* Owner)
{
    if (Owner)
        Owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    for (;;) {
        TComponent* last = nullptr;
        {
            std::lock_guard lock(ListsLock());
            if (components_.empty())
                break;
            last = components_.back();
            RemoveComponent(last);
            // The child is out of the list and its owner_ is null before it is deleted. The mark
            // lets only this thread run its LeaveOwner.
            last->takenBy_ = std::this_thread::get_id();
        }
        delete last; // without the lock: freeing may wait for threads that leave their owners
    }
    LeaveOwner();
}

TComponent* TComponent::Owner() const
{
    std::lock_guard lock(ListsLock());
    return owner_;
}

int TComponent::ComponentCount() const
{
    std::lock_guard lock(ListsLock());
    return static_cast<int>(components_.size());
}

TComponent* TComponent::Components(int Index) const
{
    std::lock_guard lock(ListsLock());
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return components_[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& Name) const
{
    std::lock_guard lock(ListsLock());
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const TComponent* c) { return SameText(c->Name(), Name); });
    // An empty Name gives nullptr even when a child's name is empty.
    return it == components_.end() || Name.empty() ? nullptr : *it;
}

void TComponent::InsertComponent(TComponent* Component)
{
    std::lock_guard lock(ListsLock());
    // Inserting into the current owner again moves the component to the end of the list.
    Component->LeaveOwner();
    components_.push_back(Component);
    Component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* Component)
{
    std::lock_guard lock(ListsLock());
    auto it = std::find(components_.begin(), components_.end(), Component);
    if (it == components_.end())
        return;
    components_.erase(it);
    Component->owner_ = nullptr;
}

bool TComponent::LeaveOwner()
{
    std::lock_guard lock(ListsLock());
    // A component claimed by another thread is left alone, and the call returns false.
    if (takenBy_ != std::thread::id() && takenBy_ != std::this_thread::get_id())
        return false;
    if (owner_)
        owner_->RemoveComponent(this); // an owner that still lists this one is still there
    return true;
}
