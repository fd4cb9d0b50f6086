/*
 * Restores a form's bounds and window state from registry integers and writes them back when the
 * form closes. The constructor hooks the owning form's close so that Save runs while AutoSave is
 * set. Loaded runs Restore once when AutoRestore is set, and SetRegistryPath runs it again for
 * each new path. Restore and Save share RootKey, KeyPath and SaveOptions, and both record the
 * registry's error for LastError. When no value could be read, Restore may instead size the form
 * from InitOptions and centre it.
 */
#include "Awindowsaver.h"

#include <algorithm>

#include "os/Registry.h"
#include "rtl/Exceptions.h"
#include "ui/Forms.h"

namespace {

// The array follows the enum's order, so rktUsers (2) maps to HKEY_USERS.
HKEY RootOf(TARegKeyType Type)
{
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CLASSES_ROOT};
    return roots[Type];
}

} // namespace

TAWindowSaver::TAWindowSaver(TComponent* Owner) : TComponent(Owner)
{
    // Only a form owner gets the hook. alive_ ties the hook to this component, so per that field's
    // comment the hook runs only while it lives.
    if (TCustomForm* form = Form())
        form->AddCloseHook(alive_, [this] {
            if (AutoSave)
                Save();
        });
}

TCustomForm* TAWindowSaver::Form() const { return dynamic_cast<TCustomForm*>(Owner()); }

std::string TAWindowSaver::KeyPath() const { return "\\" + registryPath_ + "\\" + SubKey; }

void TAWindowSaver::SetRegistryPath(const std::string& Value)
{
    // Setting the same path again returns here, so the stored bounds are not applied again over
    // the form's current ones.
    if (Value == registryPath_)
        return;
    registryPath_ = Value;
    Restore();
}

void TAWindowSaver::Loaded()
{
    TComponent::Loaded();
    // restored_ keeps a second Loaded call from restoring again.
    if (AutoRestore && !restored_) {
        Restore();
        restored_ = true;
    }
}

void TAWindowSaver::Restore()
{
    TCustomForm* form = Form();
    // Nothing is read at design time, without a path, or when the owner is not a form.
    if (Designing() || registryPath_.empty() || !form)
        return;
    const int screenWidth = Screen->Width(), screenHeight = Screen->Height();
    bool restored = false;
    int32_t left = 0, top = 0, width = 0, height = 0, state = 0;
    TRegistry registry;
    registry.SetRootKey(RootOf(RootKey));
    const bool opened = registry.OpenKeyReadOnly(KeyPath());
    // The error is recorded even when the key is missing (nothing stored yet) and Restore then
    // falls back to AutoInit.
    lastError_ = registry.LastError();
    if (opened) {
        // restored becomes true once any wanted value reads as an integer; the others keep 0. For
        // example, with only Width stored, left stays 0, which passes the range test below and
        // moves the form to x 0.
        const auto read = [&](const char* Name, bool Wanted, int32_t& Value) {
            if (!Wanted || !registry.ValueExists(Name))
                return;
            try {
                Value = registry.ReadInteger(Name);
                restored = true;
            } catch (const ERegistryException&) {
                // a value of another type counts as absent
            }
        };
        read("Left", SaveOptions.Left, left);
        read("Top", SaveOptions.Top, top);
        read("Width", SaveOptions.Width, width);
        read("Height", SaveOptions.Height, height);
        read("State", SaveOptions.WindowState, state);
    }
    if (restored) {
        int x = form->Left(), y = form->Top(), w = form->Width(), h = form->Height();
        // A stored position outside the screen's range is ignored, and the form keeps its current
        // one.
        if (left >= 0 && left < screenWidth)
            x = left;
        if (top >= 0 && top < screenHeight)
            y = top;
        // Cut against where the form now is, so that it keeps a size and stays on the screen.
        if (width > 0)
            w = std::max(1, std::min(width, screenWidth - x));
        // Height is cut the same way. With screenHeight 1080, y 900 and a stored height of 400, h
        // becomes 180. A zero or negative stored height keeps the form's own.
        if (height > 0)
            h = std::max(1, std::min(height, screenHeight - y));
        form->SetBounds(x, y, w, h);
        // The state takes effect when the form is shown; a hidden form is not shown for it.
        if (state == 0)
            form->SetWindowState(wsNormal);
        else if (state == 2)
            form->SetWindowState(wsMaximized);
        // A stored record wins; the AutoInit sizing below applies only when nothing was read.
        return;
    }
    // A Scale of 1 or less means no initial sizing.
    if (!AutoInit || InitOptions.Scale <= 1)
        return;
    // For example, a 1920x1080 screen at Scale 80 gives 1536x864. The default maximum cuts the
    // width to 1280, and the form is placed at (320, 108). Minimums are applied before maximums,
    // so a maximum wins when the two conflict.
    int w = screenWidth * InitOptions.Scale / 100, h = screenHeight * InitOptions.Scale / 100;
    if (InitOptions.MinWidth > 0)
        w = std::max(w, InitOptions.MinWidth);
    if (InitOptions.MinHeight > 0)
        h = std::max(h, InitOptions.MinHeight);
    if (InitOptions.MaxWidth > 0)
        w = std::min(w, InitOptions.MaxWidth);
    if (InitOptions.MaxHeight > 0)
        h = std::min(h, InitOptions.MaxHeight);
    form->SetBounds((screenWidth - w) / 2, (screenHeight - h) / 2, w, h);
}

void TAWindowSaver::Save()
{
    TCustomForm* form = Form();
    if (Designing() || registryPath_.empty() || !form)
        return;
    const TWindowState state = form->WindowState();
    // A minimised form writes nothing, so the stored state stays 0 or 2 and the last normal bounds
    // are kept.
    if (state == wsMinimized)
        return;
    try {
        TRegistry registry;
        registry.SetRootKey(RootOf(RootKey));
        // The true argument creates the key when it is missing.
        const bool opened = registry.OpenKey(KeyPath(), true);
        lastError_ = registry.LastError();
        if (!opened)
            return; // no right to the key, or no store there: closing a window reports nothing
        if (SaveOptions.WindowState)
            registry.WriteInteger("State", state == wsMaximized ? 2 : 0);
        // A maximised form stores only its state, so the last normal bounds stay stored beneath
        // it.
        if (state != wsNormal)
            return;
        const std::pair<const char*, std::pair<bool, int>> values[] = {
            {"Left", {SaveOptions.Left, form->Left()}},
            {"Top", {SaveOptions.Top, form->Top()}},
            {"Width", {SaveOptions.Width, form->Width()}},
            {"Height", {SaveOptions.Height, form->Height()}},
        };
        for (const auto& [name, value] : values)
            if (value.first)
                registry.WriteInteger(name, value.second);
    } catch (const ERegistryException&) {
        // A write that throws is reported through LastError and is not passed on to the closing
        // form.
        lastError_ = ERROR_REGISTRY_IO_FAILED; // as above
    }
}
