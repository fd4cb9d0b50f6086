#pragma once
// The dialog THostForm; the panel makes it once at start and reuses it.

#include "ui/Forms.h"

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* Owner);
};
