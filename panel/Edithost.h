#pragma once
// The dialog TEditHostForm; the panel makes it once at start and reuses it.

#include "ui/Forms.h"

class TEditHostForm : public TForm {
public:
    explicit TEditHostForm(TComponent* Owner);
};
