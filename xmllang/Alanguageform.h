#pragma once
// The edit dialog of the language component's edit mode: the name and class of the picked
// control, its caption and hint to edit, and "Save Profile", "OK" and "Cancel".

#include "ui/Forms.h"
#include "ui/StdCtrls.h"

class TALanguageForm : public TForm {
public:
    explicit TALanguageForm(TComponent* Owner);

    TGroupBox* GroupBox1;
    TLabel* Label3;
    TLabel* NameLabel;
    TLabel* Label4;
    TLabel* ClassLabel;
    TLabel* Label1;
    TMemo* CaptionMemo;
    TLabel* Label2;
    TMemo* HintMemo;
    TButton* SaveBtn;
    TButton* OBtn;
    TButton* CancelBtn;
};
