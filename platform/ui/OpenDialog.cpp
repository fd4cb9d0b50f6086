/*
 * Execute either calls the installed hook or shows a non-native Qt open dialog built from the
 * component's fields, then writes the chosen path and 1-based filter index back into the
 * component. FilterToQt turns the component's "description|patterns" filter text into the name
 * filters the dialog shows.
 */
#include "OpenDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "rtl/Strings.h"

namespace {

TOpenDialogHook openDialogHook;

// Always yields at least one part: "a|b|" gives "a", "b", "", and an empty text gives one empty
// part.
std::vector<std::string> Split(const std::string& Text, char Separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = Text.find(Separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(Text.substr(start, end - start));
    parts.push_back(Text.substr(start));
    return parts;
}

bool ShowDialog(TOpenDialog& Dialog)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(Dialog.Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(Dialog.Options.count(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const std::string& filter : FilterToQt(Dialog.Filter))
        filters << QString::fromStdString(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex is 1-based; an index of 0 or past the end falls back to the first filter.
        dialog.selectNameFilter(filters.value(Dialog.FilterIndex - 1, filters.first()));
    }
    dialog.setDefaultSuffix(QString::fromStdString(Dialog.DefaultExt));
    const QFileInfo file(QString::fromStdString(Dialog.FileName));
    // The folder is InitialDir when given, else FileName's folder; with neither set, the dialog
    // keeps its own default folder.
    const QString folder = !Dialog.InitialDir.empty() ? QString::fromStdString(Dialog.InitialDir) : file.absolutePath();
    if (!Dialog.InitialDir.empty() || !Dialog.FileName.empty())
        dialog.setDirectory(folder);
    if (!Dialog.FileName.empty())
        dialog.selectFile(file.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Dialog.FileName = dialog.selectedFiles().first().toStdString();
    // indexOf gives -1 for a filter it cannot find, so FilterIndex becomes 0 then.
    Dialog.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

} // namespace

std::vector<std::string> FilterToQt(const std::string& Filter)
{
    std::vector<std::string> result;
    if (Filter.empty())
        return result;
    const std::vector<std::string> parts = Split(Filter, '|');
    // A trailing description with no patterns is dropped. For "WAV (*.wav)|*.wav|All| *.*;*.bak"
    // the result is "WAV (*.wav)", already ending in its patterns, and "All (*.* *.bak)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& pattern : Split(parts[i + 1], ';'))
            patterns += (patterns.empty() ? "" : " ") + Trim(pattern);
        const std::string shown = "(" + patterns + ")";
        const std::string& description = parts[i];
        const bool hasPatterns =
            description.size() >= shown.size() && description.compare(description.size() - shown.size(), shown.size(), shown) == 0;
        result.push_back(hasPatterns ? description : description + " " + shown);
    }
    return result;
}

void SetOpenDialogHook(TOpenDialogHook Hook) { openDialogHook = std::move(Hook); }

TOpenDialog::TOpenDialog(TComponent* Owner) : TComponent(Owner) {}

// An installed hook always takes the place of the real dialog.
bool TOpenDialog::Execute() { return openDialogHook ? openDialogHook(*this) : ShowDialog(*this); }
