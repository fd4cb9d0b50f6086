#pragma once
// The folder dialog: GetFolder lets the user pick a folder (only folders of the file system)
// and keeps it in SelectedFolder; cancelling keeps the one before.

#include <string>

#include "rtl/Component.h"

class TABrowseFolder : public TComponent {
public:
    explicit TABrowseFolder(TComponent* Owner) : TComponent(Owner) {}

    std::string SelectedFolder;
    // Modal; starts in the user's home folder, not in SelectedFolder.
    void GetFolder();
};
