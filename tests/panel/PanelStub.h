#pragma once
// The program's main form as far as the panel's dialogs need it: its message table, with the
// English texts of the keys they show.

#include "components/Astringtable.h"
#include "ui/Forms.h"

// The English texts of the keys the dialog and its editor show.
inline const char* const PanelTexts[] = {
    "DELETE_CAPTION=Delete",
    "DELETE_ENTRY=Are you sure that you want to delete the selected host entries ?",
    "DELETE_FAILED=Are you sure that you want to delete all failed host entries ?",
    "SAVE_CAPTION=Save",
    "SAVE_CHANGES=Do you want to save your changes ?",
    "TEST_ADDRFAILED=Server Addresses failed !",
    "TEST_CONNECTED=Connected; Waiting for response...",
    "TEST_CONNECTING=Connecting...",
    "TEST_DISCONNECTED=Disconnected",
    "TEST_ERROR=Error:",
    "TEST_ERROR_FORMAT=Invalid data format !",
    "TEST_ERROR_NOANSWER=No answer from host !",
    "TEST_ERROR_SOCKET=Socket error !",
    "TEST_ERROR_TIMEOUT=Server timeout !",
    "TEST_ERROR_UNKNOWN=Unknown error !",
    "TEST_ERROR_UNKNOWNHOST=Unknown host !",
    "TEST_FAILED=Failed !",
    "TEST_PROGRESS=Server Test in progress. Please wait......",
    "TEST_STOPPING=Stopping Server Test. Please wait......",
    "TEST_TIME=Time received:",
};

// The program's main form, as far as the dialog needs it: its message table.
class TPanelStub : public TForm {
public:
    explicit TPanelStub(TComponent* Owner) : TForm(Owner)
    {
        StringTable = new TAStringTable(this);
        StringTable->SetName("StringTable");
        for (const char* line : PanelTexts)
            StringTable->Data().Add(line);
    }
    TAStringTable* StringTable;
};
