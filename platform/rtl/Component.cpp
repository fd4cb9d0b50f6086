#include "Component.h"

#include <algorithm>

#include "Exceptions.h"
#include "Strings.h"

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
