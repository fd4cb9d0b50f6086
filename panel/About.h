#pragma once
// The dialog TAboutForm; the panel makes it once at start and reuses it.

#include "ui/Forms.h"

class TAboutForm : public TForm {
public:
    explicit TAboutForm(TComponent* Owner);
};
