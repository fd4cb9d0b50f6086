/*
 * Keeps one instance per application title by creating a named marker once the form has loaded.
 * The first holder of the marker goes on running. Any other instance, or any instance whose marker
 * cannot be obtained, fires OnAlreadyOpen, may activate an earlier window of the same user, and
 * then ends without showing its main form.
 */
#include "Asingleinstance.h"

#include <cstdio>

#include "os/NamedMarker.h"
#include "os/WindowMessages.h"
#include "ui/Forms.h"

TASingleInstance::TASingleInstance(TComponent* Owner) : TComponent(Owner) {}

TASingleInstance::~TASingleInstance() = default;

void TASingleInstance::Loaded()
{
    TComponent::Loaded();
    if (Designing())
        return;
    const std::string title = GuiApplication ? GuiApplication->Title() : "";
    marker_ = std::make_unique<TNamedMarker>(title);
    if (marker_->HandleObtained() && !marker_->AlreadyExisted())
        return;
    if (!marker_->HandleObtained())
        std::fprintf(stderr, "Cannot tell whether \"%s\" runs already: %s\n", title.c_str(), marker_->Error().c_str());
    if (OnAlreadyOpen)
        OnAlreadyOpen(this);
    if (UsePreviousInstance && GuiApplication) {
        GuiApplication->SetWindowCaption(""); // so that the search does not find this program
        // Root finds every user's instance; the first is this user's.
        for (const TWindowAddress& window : FindWindows("", title))
            if (OfThisUser(window)) {
                PostWindowMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
                break;
            }
    }
    // Hiding the main form before Terminate keeps it from appearing while the program ends.
    if (GuiApplication) {
        GuiApplication->ShowMainForm = false;
        GuiApplication->Terminate();
    }
}
