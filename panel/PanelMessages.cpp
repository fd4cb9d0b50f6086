#include "PanelMessages.h"

#include "components/Astringtable.h"
#include "ui/Forms.h"

std::string PanelMessage(const std::string& Key)
{
    const TCustomForm* main = GuiApplication ? GuiApplication->MainForm() : nullptr;
    const auto* table = main ? dynamic_cast<const TAStringTable*>(main->FindComponent("StringTable")) : nullptr;
    return table ? table->Data().Values(Key) : "";
}

std::string PanelMessage(const std::string& Key, const std::string& Text)
{
    const std::string message = PanelMessage(Key);
    return message.empty() ? Text : message;
}
