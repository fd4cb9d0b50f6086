#include "Browsefolder.h"

#include <QDir>
#include <QFileDialog>

#include "ui/Forms.h"

void TABrowseFolder::GetFolder()
{
    QWidget* owner = GuiApplication && GuiApplication->MainForm() ? GuiApplication->MainForm()->Widget() : nullptr;
    // Qt's own dialog: a desktop's native one may not be there (no portal, no desktop session).
    QFileDialog dialog(owner, "Select a folder", QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString folder = dialog.selectedFiles().first();
    if (QFileInfo(folder).isDir())
        SelectedFolder = folder.toStdString();
}
