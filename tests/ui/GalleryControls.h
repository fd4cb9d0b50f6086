#pragma once
// The gallery's pages of the control library's facilities: fonts and colours, layout,
// pictures and bevels, the list view, page controls and bars, and the time picker. Each page
// is a form of its own, photographed into the file it names.

#include <string>
#include <vector>

#include "ui/Forms.h"

struct TGalleryPage {
    TCustomForm* Form;
    std::string File;
};

// Makes the pages (owned by App), not yet shown.
std::vector<TGalleryPage> MakeControlPages(TGuiApplication& App);
