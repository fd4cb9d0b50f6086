/*
 * Looks up Key through the main form's "StringTable" component, or with a null table when the
 * application, form or table is missing.
 */
#include "PanelMessages.h"

#include "MainMessages.h"
#include "components/Astringtable.h"
#include "ui/Forms.h"

std::string PanelMessage(const std::string& Key)
{
    const TCustomForm* main = GuiApplication ? GuiApplication->MainForm() : nullptr;
    const auto* table = main ? dynamic_cast<const TAStringTable*>(main->FindComponent("StringTable")) : nullptr;
    return LookUpMessage(table, DefaultPanelMessages(), Key);
}
