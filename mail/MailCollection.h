#pragma once
// The class library's collections, as the message classes use them: an ordered list of items
// that it owns, each with a unique ID and a display name, and the owner component it reports.

#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"

class TCollectionItem : public TObject {
public:
    int ID = 0;
    // The display name, or the item's class name when none is set.
    virtual std::string GetDisplayName() const { return displayName_.empty() ? ClassName() : displayName_; }
    virtual void SetDisplayName(const std::string& Value) { displayName_ = Value; }
    virtual std::string ClassName() const = 0;

private:
    std::string displayName_;
};

template <typename T>
class TCollection {
public:
    explicit TCollection(TComponent* Owner) : owner_(Owner) {}
    TComponent* GetOwner() const { return owner_; }

    int Count() const { return static_cast<int>(items_.size()); }
    T* Add() { return Insert(Count()); }
    // An index outside 0..Count appends.
    T* Insert(int Index)
    {
        auto item = std::make_unique<T>(owner_);
        item->ID = nextId_++;
        T* added = item.get();
        if (Index < 0 || Index > Count())
            Index = Count();
        items_.insert(items_.begin() + Index, std::move(item));
        return added;
    }
    // None for an index out of range.
    T* GetItem(int Index) const { return Index >= 0 && Index < Count() ? items_[Index].get() : nullptr; }
    T* Items(int Index) const { return GetItem(Index); }
    // Copies Item's properties into the item at Index (nothing for an index out of range).
    void SetItem(int Index, const T& Item)
    {
        if (T* item = GetItem(Index); item != nullptr && item != &Item)
            item->Assign(Item);
    }
    T* FindItemID(int ID) const
    {
        for (const auto& item : items_)
            if (item->ID == ID)
                return item.get();
        return nullptr;
    }
    void Delete(int Index)
    {
        if (Index >= 0 && Index < Count())
            items_.erase(items_.begin() + Index);
    }
    void Clear() { items_.clear(); }

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<T>> items_;
    int nextId_ = 0;
};
