// mailslot-probe: a second process for the mailslot tests.
//   mailslot-probe send TARGET SLOT TEXT   sends TEXT as a client; exit 0 when all was written
//   mailslot-probe serve SLOT              exit 0 when it could make the slot (and closes it)

#include <string>

#include "mail/Amailslot.h"

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    TAMailSlot slot(nullptr);
    if (command == "send" && argc == 5) {
        slot.TargetName = argv[2];
        slot.SlotName = argv[3];
        const std::string text = argv[4];
        return slot.Open() && slot.SendText(text) > 0 ? 0 : 1;
    }
    if (command == "serve" && argc == 3) {
        slot.Mode = msmServer;
        slot.SlotName = argv[2];
        return slot.Open() ? 0 : 1;
    }
    return 2;
}
