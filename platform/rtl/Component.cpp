#include "Component.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Exceptions.h"
#include "Strings.h"

std::string TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    const size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

TComponent::TComponent(TComponent* Owner)
{
    if (Owner)
        Owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        RemoveComponent(last);
        delete last;
    }
    if (owner_)
        owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return components_[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& Name) const
{
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const TComponent* c) { return SameText(c->Name(), Name); });
    return it == components_.end() || Name.empty() ? nullptr : *it;
}

void TComponent::InsertComponent(TComponent* Component)
{
    if (Component->owner_)
        Component->owner_->RemoveComponent(Component);
    components_.push_back(Component);
    Component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* Component)
{
    auto it = std::find(components_.begin(), components_.end(), Component);
    if (it == components_.end())
        return;
    components_.erase(it);
    Component->owner_ = nullptr;
}
