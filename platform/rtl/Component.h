#pragma once
// Base object and component with owner, name and an ordered list of owned components.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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

// The lists of owned components are guarded by one lock of the process, held only while a list
// changes or is read, never while a component is freed: a component may leave its owner on
// another thread while the owner is being freed.
class TComponent : public TObject {
public:
    // The new component is owned by Owner (when not null) and freed with it.
    explicit TComponent(TComponent* Owner);
    // Frees the owned components, the last created first, then leaves the owner's list.
    ~TComponent() override;

    TComponent* Owner() const;
    const std::string& Name() const { return name_; }
    void SetName(const std::string& Name) { name_ = Name; }

    int ComponentCount() const;
    TComponent* Components(int Index) const;
    TComponent* FindComponent(const std::string& Name) const;

    // Ownership moves: RemoveComponent leaves the component unowned (the caller frees it).
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);
    // Leaves the owner's list at once: a component whose freeing is deferred (to the end of its
    // own handler on another thread) must not be freed a second time by its owner. Safe on any
    // thread, also while the owner is being freed on another one. False when that owner has
    // taken the component from its list already: the owner's delete is on its way and frees it
    // (so the deferred free must not).
    bool LeaveOwner();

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
    std::thread::id takenBy_; // the thread of the owner's destructor that took it to free it
    std::string name_;
    std::vector<TComponent*> components_;
    bool designing_ = false;
};
