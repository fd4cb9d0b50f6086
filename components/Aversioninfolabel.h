#pragma once
// A label that shows a field of the running program's version block (or its language), read
// anew each time it is painted; a program without a block or the field shows nothing.

#include "ui/Controls.h"

enum TAVersionInfoType {
    vitCompany,
    vitInternalName,
    vitDescription,
    vitFileVersion,
    vitCopyright,
    vitTrademarks,
    vitProductName,
    vitProductVersion,
    vitComments,
    vitLanguage,
    vitLanguageCode
};

class TAVersionInfoLabel : public TCustomLabel {
public:
    explicit TAVersionInfoLabel(TComponent* Owner);

    TAVersionInfoType Type() const { return type_; }
    void SetType(TAVersionInfoType Value);
    std::string Value() const { return GetLabelText(); }
    // What the label shows: the field, not a caption it was given.
    std::string Text() const override { return GetLabelText(); }

protected:
    virtual std::string GetLabelText() const;

private:
    TAVersionInfoType type_ = vitCompany;
};
