#pragma once
// Keeps a form's position, size and window state in the registry: restores them when the form
// is loaded (or RegistryPath changes) and saves them when the form closes. With nothing
// stored, AutoInit sizes the form to a share of the screen and centres it.
//
// Values (DWORD) under Root\RegistryPath\SubKey: "Left", "Top", "Width", "Height", "State"
// (0 normal, 1 minimised, 2 maximised).
//
// The roots are the registry's (os/RegistryHives.h): rktClassesRoot is the machine's
// HKEY_LOCAL_MACHINE\Software\Classes, written by root only, as HKEY_LOCAL_MACHINE is; under
// rktUsers a path begins with the user's id (the decimal user id, as Windows' begins with the
// security id) and is then the user's own store, as under rktCurrentUser. Any other path under
// rktUsers has no store: nothing is saved or restored there, and LastError says so.

#include <cstdint>
#include <memory>
#include <string>

#include "os/WinError.h"
#include "rtl/Component.h"

class TCustomForm;

enum TARegKeyType { rktCurrentUser, rktLocalMachine, rktUsers, rktClassesRoot };

// Which values are saved and restored (all by default).
struct TAWindowSaverOptions {
    bool Left = true;
    bool Top = true;
    bool Width = true;
    bool Height = true;
    bool WindowState = true;
};

struct TAWindowInitOptions {
    int32_t Scale = 80; // percent of the screen
    int32_t MinWidth = 600;
    int32_t MinHeight = 440;
    int32_t MaxWidth = 1280;
    int32_t MaxHeight = 960;
};

class TAWindowSaver : public TComponent {
public:
    explicit TAWindowSaver(TComponent* Owner);

    bool AutoInit = false;
    bool AutoSave = true;
    bool AutoRestore = true;
    TARegKeyType RootKey = rktCurrentUser;
    const std::string& RegistryPath() const { return registryPath_; }
    // A path other than the one set restores from it at once.
    void SetRegistryPath(const std::string& Value);
    std::string SubKey = "Window";
    TAWindowSaverOptions SaveOptions;
    TAWindowInitOptions InitOptions;

    void Loaded() override;
    void Restore();
    void Save();
    // How the last Restore or Save fared with its key, in Windows' codes: ERROR_SUCCESS;
    // ERROR_FILE_NOT_FOUND for a key that is not there (nothing stored yet) or a path without a
    // store; ERROR_ACCESS_DENIED for a key that may not be written (or read).
    DWORD LastError() const { return lastError_; }

private:
    TCustomForm* Form() const;
    std::string KeyPath() const;

    std::string registryPath_;
    bool restored_ = false;
    DWORD lastError_ = ERROR_SUCCESS;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the form's close hook runs while this lives
};
