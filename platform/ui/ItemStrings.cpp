/*
 * Keeps each line's object in objects_ beside lines that live in the widget, reached only through
 * the Widget hooks. objects_ can be shorter than Count(), so each change that moves lines first
 * pads it with nulls to the widget's count, and Objects answers null past its end.
 */
#include "ItemStrings.h"

std::string TItemStrings::Strings(int Index) const
{
    CheckIndex(Index, Count());
    return WidgetItem(Index);
}

void TItemStrings::SetStrings(int Index, const std::string& S)
{
    CheckIndex(Index, Count());
    WidgetSetItem(Index, S);
}

TObject* TItemStrings::Objects(int Index) const
{
    CheckIndex(Index, Count());
    return static_cast<size_t>(Index) < objects_.size() ? objects_[static_cast<size_t>(Index)] : nullptr;
}

void TItemStrings::SetObjects(int Index, TObject* Object)
{
    CheckIndex(Index, Count());
    objects_.resize(static_cast<size_t>(Count()), nullptr);
    objects_[static_cast<size_t>(Index)] = Object;
}

void TItemStrings::InsertObject(int Index, const std::string& S, TObject* Object)
{
    // The limit Count() + 1 lets Index equal Count(), which appends.
    CheckIndex(Index, Count() + 1);
    objects_.resize(static_cast<size_t>(Count()), nullptr);
    // The widget changes first; objects_ has already been padded, so its index lines up with the
    // widget's before the insert.
    WidgetInsert(Index, S);
    objects_.insert(objects_.begin() + Index, Object);
}

void TItemStrings::Delete(int Index)
{
    CheckIndex(Index, Count());
    objects_.resize(static_cast<size_t>(Count()), nullptr);
    WidgetDelete(Index);
    objects_.erase(objects_.begin() + Index);
}

void TItemStrings::Clear()
{
    WidgetClear();
    objects_.clear();
}
