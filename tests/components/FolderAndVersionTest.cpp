/*
 * Drives the folder browser's modal dialog and the version label inside the test application. A
 * dialog test queues its action with WhenDialogShows before it calls GetFolder, because GetFolder
 * does not return until the dialog closes. The label tests read each version field through Value
 * and Caption, and check hints and the right-click event on a shown form.
 */
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <string>

#include "components/Aversioninfolabel.h"
#include "components/Browsefolder.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

namespace {

using FolderDialog = GuiTest;

// Runs Act on the folder dialog once it is up.
void WhenDialogShows(const std::function<void(QFileDialog&)>& Act)
{
    // A zero-delay timer fires only once an event loop runs, here the dialog's own loop inside
    // GetFolder. Returning from inside the loop means the first visible dialog was handled, so
    // reaching ADD_FAILURE means none was up.
    QTimer::singleShot(0, [Act] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                return Act(*dialog);
        ADD_FAILURE() << "no folder dialog";
    });
}

TEST_F(FolderDialog, ChoosingSetsTheFolderAndEscapeKeepsIt)
{
    TABrowseFolder browse(nullptr);
    browse.SelectedFolder = "/before";
    const std::string chosen = MakeTestFolder("chosen");
    WhenDialogShows([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Select a folder");
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        name->setText(QString::fromStdString(chosen)); // as pasted: typing would open the completer
        QTest::keyClick(name, Qt::Key_Return);
    });
    browse.GetFolder();
    EXPECT_EQ(browse.SelectedFolder, chosen);

    // Escape cancels the dialog, and the earlier choice stays in SelectedFolder.
    WhenDialogShows([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    browse.GetFolder();
    EXPECT_EQ(browse.SelectedFolder, chosen);
}

using VersionLabel = GuiTest;

// This test program carries a version block of its own (see CMakeLists.txt).
TEST_F(VersionLabel, ShowsTheFieldsOfTheRunningProgramsBlock)
{
    TAVersionInfoLabel label(nullptr);
    struct Case {
        TAVersionInfoType Type;
        const char* Shown;
    };
    const Case cases[] = {
        {vitCompany, "The Tikkora developers"},
        {vitInternalName, "components_tests"},
        {vitDescription, "Tests of the interface components"},
        {vitFileVersion, TIKKORA_TEST_FILE_VERSION},
        {vitProductName, "Tikkora"},
        {vitTrademarks, ""},
        {vitComments, ""},
        {vitLanguageCode, "0409"},
        {vitLanguage, "US"},
    };
    for (const Case& c : cases) {
        label.SetType(c.Type);
        EXPECT_EQ(label.Value(), c.Shown) << c.Type;
        EXPECT_EQ(label.Caption(), c.Shown) << c.Type;
    }
    // The caption follows Type alone: setting it leaves the value of the last type set,
    // vitLanguage.
    label.SetCaption("ignored");
    EXPECT_EQ(label.Caption(), "US");
}

// The version label carries the label base's ShowHint, ParentShowHint and OnContextPopup.
TEST_F(VersionLabel, ShowsItsHintAsItsParentSaysAndHearsOfARightClick)
{
    TForm* form = NewForm<TForm>(App.get());
    auto* label = new TAVersionInfoLabel(form);
    label->SetParent(form);
    label->SetHint("Version");
    // ParentShowHint starts true, so the tooltip follows the form's ShowHint until the label sets
    // one of its own.
    EXPECT_TRUE(label->ParentShowHint());
    EXPECT_FALSE(label->Widget()->toolTip().isEmpty());
    form->SetShowHint(false);
    EXPECT_TRUE(label->Widget()->toolTip().isEmpty());
    label->SetShowHint(true);
    EXPECT_FALSE(label->ParentShowHint());
    EXPECT_FALSE(label->Widget()->toolTip().isEmpty());

    int asked = 0;
    label->OnContextPopup = [&](TObject* Sender, TPoint, bool&) {
        EXPECT_EQ(Sender, label);
        ++asked;
    };
    // The form is shown so it has a window handle to take the click. The label's point (2,2) is
    // mapped into form coordinates because the click goes to the form's window.
    form->Show();
    QTest::mouseClick(form->Widget()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      label->Widget()->mapTo(form->Widget(), QPoint(2, 2)));
    EXPECT_EQ(asked, 1);
}

} // namespace
