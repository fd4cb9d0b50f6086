#pragma once
// The "Select Server" dialog in a test: under the panel's real main window (the dialog shows
// its message texts, in its language), reading and writing hosts.dat in a folder of the test's
// own, and a way to reach the Qt widgets behind its lists.

#include <QTreeWidget>

#include <fstream>
#include <string>
#include <vector>

#include "PanelTest.h"
#include "panel/Selecthost.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"

// The texts of a list's rows: the caption and its sub-items, joined by "|".
inline std::vector<std::string> Rows(TListView* List)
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

class HostFormTest : public PanelTest {
protected:
    HostFormTest()
    {
        StartShown();
        Folder = MakeTestFolder("hosts");
        Form = App->CreateForm<THostForm>();
        Form->HostsPath = Folder + "/hosts.dat";
    }

    void WriteHosts(const std::string& Text) { std::ofstream(Folder + "/hosts.dat", std::ios::binary) << Text; }

    QTreeWidget* Tree(TListView* List) const { return static_cast<QTreeWidget*>(List->Widget()); }

    std::string Folder;
    THostForm* Form;
};
