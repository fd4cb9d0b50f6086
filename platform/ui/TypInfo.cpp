/*
 * Answers published-property queries by dynamic_cast on the instance. HelpContextOf gives a
 * pointer to the HelpContext field, and HasCaption tests for the caption classes. The four
 * functions below compare the property name with SameText before using either.
 */
#include "TypInfo.h"

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "rtl/Strings.h"

namespace {

// Null for classes without HelpContext; callers take null to mean not published.
int32_t* HelpContextOf(TComponent* Instance)
{
    if (auto* control = dynamic_cast<TControl*>(Instance))
        return &control->HelpContext;
    if (auto* item = dynamic_cast<TMenuItem*>(Instance))
        return &item->HelpContext;
    return nullptr;
}

bool HasCaption(const TComponent* Instance)
{
    return dynamic_cast<const TCustomLabel*>(Instance) || dynamic_cast<const TButtonControl*>(Instance) ||
           dynamic_cast<const TGroupBox*>(Instance) || dynamic_cast<const TPanel*>(Instance) ||
           dynamic_cast<const TTabSheet*>(Instance) || dynamic_cast<const TToolButton*>(Instance) ||
           dynamic_cast<const TCustomForm*>(Instance) ||
           dynamic_cast<const TMenuItem*>(Instance);
}

} // namespace

bool IsPublishedProp(const TComponent* Instance, const std::string& PropName)
{
    if (SameText(PropName, "HelpContext"))
        return HelpContextOf(const_cast<TComponent*>(Instance)) != nullptr;
    if (SameText(PropName, "Caption"))
        return HasCaption(Instance);
    return false;
}

int32_t GetOrdProp(const TComponent* Instance, const std::string& PropName)
{
    // Other names and classes read as 0.
    const int32_t* value = SameText(PropName, "HelpContext") ? HelpContextOf(const_cast<TComponent*>(Instance)) : nullptr;
    return value ? *value : 0;
}

void SetOrdProp(TComponent* Instance, const std::string& PropName, int32_t Value)
{
    // Writes to other names or classes are dropped without effect.
    if (int32_t* value = SameText(PropName, "HelpContext") ? HelpContextOf(Instance) : nullptr)
        *value = Value;
}

std::string GetStrProp(const TComponent* Instance, const std::string& PropName)
{
    if (!SameText(PropName, "Caption") || !HasCaption(Instance))
        return "";
    if (const auto* item = dynamic_cast<const TMenuItem*>(Instance))
        return item->Caption();
    // Past the menu item, every class HasCaption accepts is read through TControl, so a class
    // added to HasCaption must derive from it.
    return static_cast<const TControl*>(Instance)->Caption();
}
