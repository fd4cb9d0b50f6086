#pragma once
// The "Select Server" dialog in a test: a main form that holds the panel's message texts (the
// dialog reads them from there), the dialog reading and writing hosts.dat in a folder of the
// test's own, and a way to reach the Qt widgets behind its lists.

#include <QTreeWidget>

#include <fstream>
#include <string>

#include "components/Astringtable.h"
#include "panel/Selecthost.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"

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

class HostFormTest : public GuiTest {
protected:
    HostFormTest()
    {
        App->CreateForm<TPanelStub>();
        Folder = MakeTestFolder("hosts");
        Form = App->CreateForm<THostForm>();
        Form->HostsPath = Folder + "/hosts.dat";
    }

    void WriteHosts(const std::string& Text) { std::ofstream(Folder + "/hosts.dat", std::ios::binary) << Text; }

    QTreeWidget* Tree(TListView* List) const { return static_cast<QTreeWidget*>(List->Widget()); }

    // The texts of a list's rows: the caption and its sub-items, joined by "|".
    static std::vector<std::string> Rows(TListView* List)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List->Items().Count(); ++i) {
            TListItem* item = List->Items().Items(i);
            std::string row = item->Caption();
            for (int j = 0; j < item->SubItems().Count(); ++j)
                row += "|" + item->SubItems().Strings(j);
            rows.push_back(row);
        }
        return rows;
    }

    std::string Folder;
    THostForm* Form;
};
