// The "Select Server" dialog for screenshots (screenshot-hostform), opened over the panel's real
// main window in the language given (hostform-shots [LANGUAGE_ID], default 00000409): a list of
// example servers, tested by workers that answer after set delays (nothing goes to the network).
// It goes through its phases one line of standard input at a time and names each on standard
// output once it shows, with the id of the window in front:
//   list     the server list, sorted by protocol downwards, two rows selected
//   during   the test page while the test runs
//   after    the test page when the test has ended
//   tip      a status the test list cuts, where a pointer resting on it shows it whole: the line
//            also gives the cell's middle in the window ("tip ID X Y"); once the tool tip shows,
//            "tip-shown ID" follows
//   menu     the test list's pop-up menu opened over it
//   editor   the host editor over the dialog
//   protocol the host editor with the focus in its protocol list
//   again    the host editor, closed from there and opened again
//   remove   the question of "Remove" (answered Yes)
//   failed   the question of "Remove failed hosts"
//   removed  the test page after "Remove failed hosts" (answered Yes)
//   save     the question of Cancel after the change
// and ends at the next line.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <string>

#include "FakeHosts.h"
#include "ShotPhases.h"
#include "panel/Edithost.h"
#include "panel/Main.h"
#include "panel/Selecthost.h"
#include "rtl/Timer.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

const char* const Hosts = "[SNTP]\r\n"
                          "ntp1.example.de=Physics institute;Germany;Lower Saxony\r\n"
                          "pool.example.org=Pool of volunteers;Worldwide;\r\n"
                          "ntp.example.ch=Metrology office;Switzerland;Bern\r\n"
                          "silent.example.net=Answers nothing;Netherlands;\r\n"
                          "[TimeTCP]\r\n"
                          "time.example.gov=Standards lab, Time;United States;Colorado\r\n"
                          "gone.example.com=Closed port;United States;Texas\r\n"
                          "[TimeUDP]\r\n"
                          "time.example.gov=Standards lab, Time;United States;Colorado\r\n"
                          "[DaytimeTCP]\r\n"
                          "day.example.fr=<b>Daytime</b> text;France;\r\n"
                          "[DaytimeUDP]\r\n"
                          "day.example.fr=<b>Daytime</b> text;France;\r\n"
                          "[NIST]\r\n"
                          "time.example.gov=Standards lab, NIST line;United States;Colorado\r\n"
                          "no-such-host.invalid=Unknown name;;\r\n";

// Runs Ask, which waits in a message box, and says Phase once the box shows.
void AskThen(const std::function<void()>& Ask, const char* Phase)
{
    QTimer::singleShot(0, Ask);
    QTimer::singleShot(200, [Phase] { Say(Phase); });
}

// The middle of a status cell of the test list that cuts its text, in the dialog's window: of a
// failed host where one is cut, else of the first cut one.
QPoint CutStatus(THostForm* Form)
{
    constexpr int statusColumn = 2;
    auto* tree = static_cast<QTreeWidget*>(Form->TestList->Widget());
    QPoint cut(-1, -1);
    for (int row = tree->topLevelItemCount() - 1; row >= 0; --row) {
        const QRect cell = tree->visualRect(tree->model()->index(row, statusColumn));
        if (tree->fontMetrics().horizontalAdvance(tree->topLevelItem(row)->text(statusColumn)) <= cell.width() - 4)
            continue;
        const QPoint at = tree->viewport()->mapTo(tree->window(), cell.center());
        if (Form->TestList->Items().Items(row)->ImageIndex() == TestFailedPicture)
            return at;
        cut = at;
    }
    return cut;
}

// Answers the message box that shows with Button.
void Answer(QMessageBox::StandardButton Button)
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(Button)->click();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string language = argc > 1 ? argv[1] : "00000409";
    TestStateRoot();
    TGuiApplication app(nullptr, argc, argv);
    app.SetTitle("Tikkora");
    auto* panel = app.CreateForm<TTikkoraPanel>();
    auto* form = app.CreateForm<THostForm>();
    panel->SetLanguage(language, -1);
    const std::string folder = MakeTestFolder("shots");
    std::ofstream(folder + "/hosts.dat", std::ios::binary) << Hosts;
    form->HostsPath = folder + "/hosts.dat";
    form->ServerTest().MakeWorker = DelayedHosts({{"ntp1.example.de", {180, false}},
                                                  {"pool.example.org", {45, false}},
                                                  {"ntp.example.ch", {1234, false}},
                                                  {"silent.example.net", {6000, true}},
                                                  {"time.example.gov", {2500, false}},
                                                  {"gone.example.com", {300, true}},
                                                  {"day.example.fr", {700, false}},
                                                  {"no-such-host.invalid", {100, true, esInvalidHost}}});
    form->Position = poDesigned;
    form->SetLeft(20);
    form->SetTop(20);

    std::vector<std::function<void()>> phases = {
        [&] {
            // The main window shows half a second after the panel's start: the dialog waits for
            // it, so that it lies above it.
            When([panel] { return panel->Visible(); }, [&] {
                form->Show();
                form->HostListColumnClick(nullptr, form->HostList->Columns().Items(2));
                form->HostListColumnClick(nullptr, form->HostList->Columns().Items(2));
                form->HostList->Items().Items(1)->SetSelected(true);
                form->HostList->Items().Items(4)->SetSelected(true);
                form->HostList->SetFocus();
                Say("list");
            });
        },
        [&] {
            form->TextAllBtnClick(nullptr);
            QTimer::singleShot(3200, [] { Say("during"); });
        },
        [&] {
            When([form] { return !form->Timer->Enabled() && form->Running() == 0; }, [form] {
                form->TestList->Items().Items(2)->SetSelected(true);
                Say("after");
            });
        },
        [&] {
            const QPoint at = CutStatus(form);
            Say("tip", " " + std::to_string(at.x()) + " " + std::to_string(at.y()));
            When([] { return QToolTip::isVisible(); }, [] { Say("tip-shown"); });
        },
        [&] {
            form->TestPopupMenu->Popup(form->Left() + 200, form->Top() + 150);
            Say("menu");
        },
        [&] {
            form->TestPopupMenu->CloseMenu();
            form->EditHostForm->Position = poDesigned;
            form->EditHostForm->SetLeft(120);
            form->EditHostForm->SetTop(140);
            QTimer::singleShot(0, [form] {
                form->PageControl->SetActivePage(form->HostTab);
                form->HostList->ClearSelection();
                form->HostList->Items().Items(0)->SetSelected(true);
                form->EditBtnClick(nullptr);
            });
            QTimer::singleShot(200, [] { Say("editor"); });
        },
        [&] {
            form->EditHostForm->ProtocolCombo->SetFocus();
            Say("protocol");
        },
        [&] {
            form->EditHostForm->SetModalResult(mrCancel);
            QTimer::singleShot(0, [form] { form->EditBtnClick(nullptr); });
            QTimer::singleShot(200, [] { Say("again"); });
        },
        [&] {
            form->EditHostForm->SetModalResult(mrCancel);
            AskThen([form] { form->DeleteBtnClick(nullptr); }, "remove");
        },
        [&] {
            Answer(QMessageBox::Yes);
            AskThen([form] { form->DeleteFailedBtnClick(nullptr); }, "failed");
        },
        [&] {
            Answer(QMessageBox::Yes);
            QTimer::singleShot(0, [form] { form->PageControl->SetActivePage(form->TestTab); });
            Say("removed");
        },
        [&] {
            AskThen(
                [form] {
                    form->SetModalResult(mrCancel);
                    form->CloseQuery();
                },
                "save");
        },
        [&] {
            Answer(QMessageBox::Cancel);
            QTimer::singleShot(0, [&app] { app.Terminate(); });
        },
    };
    RunPhases(app, phases);
    return 0;
}
