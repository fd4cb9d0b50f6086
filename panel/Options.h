#pragma once
// The dialog TOptionForm; the panel makes it once at start and reuses it.

#include "ui/Forms.h"

class TOptionForm : public TForm {
public:
    explicit TOptionForm(TComponent* Owner);
};
