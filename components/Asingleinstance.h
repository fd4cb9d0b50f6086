#pragma once
// One running instance per application title and user. Placed on the main form: when the
// form is loaded, a second instance fires OnAlreadyOpen, asks the first one of its own user to
// come to the front (UsePreviousInstance), and ends without showing its main form.

#include <memory>

#include "rtl/Component.h"

class TNamedMarker;

class TASingleInstance : public TComponent {
public:
    explicit TASingleInstance(TComponent* Owner);
    ~TASingleInstance() override;

    bool UsePreviousInstance = true;
    TNotifyEvent OnAlreadyOpen;

    void Loaded() override;

private:
    std::unique_ptr<TNamedMarker> marker_; // kept while the component lives, also in a second instance
};
