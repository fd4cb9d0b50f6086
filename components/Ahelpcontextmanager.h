#pragma once
// A tool for the form designer: numbers the help-context ids of a form's components, saves
// them per form in a context file shared by the forms of an application, loads them back into
// components without one, or resets them. Each operation asks first and does nothing outside
// design mode.
//
// The context file is a sequence of records: a 260-byte header (application, form name, form
// class, each in 50 bytes, the caption in 102, zero-terminated and cut to fit; the form's help
// context and the data length as little-endian int32) and the data text: per named component,
// depth first, Name.Class."Caption".Id and a tab. A component's id is its HelpContext where
// its class publishes one, else its Tag.

#include <cstdint>
#include <string>

#include "rtl/Component.h"

class TCustomForm;

class TAHelpContextManager : public TComponent {
public:
    explicit TAHelpContextManager(TComponent* Owner) : TComponent(Owner) {}

    std::string Application;
    std::string FileName;
    int32_t BaseValue = 10000;
    int32_t Increment = 10;
    bool Primary = false;

    void Save();
    // With Apply false the file is only read through.
    void Load(bool Apply);
    void Reset();

private:
    bool Confirm(const std::string& Text, const std::string& Caption) const;
    TCustomForm* Form() const;
    // The components a walk visits: named ones other than this, at every depth, depth first.
    template <class F>
    void Walk(TComponent* Owner, const F& Visit);
    void LoadControls(TComponent* Owner, const std::string& Data);
    void HandOver(bool Deeper);
};
