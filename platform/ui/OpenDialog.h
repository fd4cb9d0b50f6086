#pragma once
// The open-file dialog of the class library, behind a hook that tests answer.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rtl/Component.h"

enum TOpenOption { ofReadOnly, ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist, ofEnableSizing };
using TOpenOptions = std::set<TOpenOption>;

// Filter: pairs of a description and patterns, all parted by "|" ("WAV Files (*.wav)|*.wav");
// several patterns of one pair are parted by ";". As Qt's file dialog writes them: each
// description with its patterns in parentheses (once).
std::vector<std::string> FilterToQt(const std::string& Filter);

class TOpenDialog;
// Answers Execute in place of the dialog: sets the dialog's FileName (and FilterIndex) and
// returns whether a file was chosen.
using TOpenDialogHook = std::function<bool(TOpenDialog& Dialog)>;
// An empty hook brings back the real dialog.
void SetOpenDialogHook(TOpenDialogHook Hook);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* Owner);

    // Shows the dialog (modally) in InitialDir, or in FileName's folder; true when the user
    // chose a file, which FileName then holds (with DefaultExt when it had no extension).
    bool Execute();

    std::string Title;
    std::string Filter;
    // 1 for the filter's first pair.
    int FilterIndex = 1;
    // Without a dot ("wav").
    std::string DefaultExt;
    std::string InitialDir;
    std::string FileName;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
};
