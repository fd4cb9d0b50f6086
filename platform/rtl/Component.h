#pragma once
// Base object and component with owner, name and an ordered list of owned components.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The name of the object's class, without namespaces ("TButton").
    std::string ClassName() const;
};

// Events are closures with the sender first.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // The new component is owned by Owner (when not null) and freed with it.
    explicit TComponent(TComponent* Owner);
    // Frees the owned components, the last created first, then leaves the owner's list.
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& Name) { name_ = Name; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int Index) const;
    TComponent* FindComponent(const std::string& Name) const;

    // Ownership moves: RemoveComponent leaves the component unowned (the caller frees it).
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);

    // A number the program may keep with the component.
    intptr_t Tag = 0;

    // Called once the component's owner has made all its components (a form after its
    // construction, before it is shown): the place for what needs the whole form.
    virtual void Loaded() {}

    // The designing state: set only by tests that exercise the design-time branches.
    bool Designing() const { return designing_; }
    void SetDesigning(bool Value) { designing_ = Value; }

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    bool designing_ = false;
};
