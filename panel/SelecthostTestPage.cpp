// The page "Test Results" of the "Select Server" dialog: the test list, the start of one worker
// per timer tick (TServerTest), the reports, and the removal of failed hosts.

#include "PanelMessages.h"
#include "Selecthost.h"
#include "SelecthostRules.h"
#include "rtl/Timer.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// The sub-items of a test row.
constexpr int ProtocolColumn = 0;
constexpr int StatusColumn = 1;
constexpr int ResponseColumn = 2;

} // namespace

// Builds the test page with its three buttons and its pop-up menu, the buttons off until
// UpdateControls enables them, and routes the list's selection, drawing and double-click to the
// handlers HostList uses, so both lists share them.
void THostForm::BuildTestTab()
{
    TWinControl* buttons;
    TestTab = MakePage("TestTab", "Test Results", "TestList", "TestButtons", TestList, buttons);
    AddColumns(TestList, {{"Hostname", 120}, {"Protocol", 76}, {"Status", 140}, {"Response", 70}});
    StartBtn = PageButton(buttons, "StartBtn", "Start", 4);
    StopBtn = PageButton(buttons, "StopBtn", "Stop", 34);
    DeleteFailedBtn = PageButton(buttons, "DeleteFailedBtn", "Remove failed hosts", 76);
    for (TButton* button : {StartBtn, StopBtn, DeleteFailedBtn})
        button->SetEnabled(false);
    TestPopupMenu = new TPopupMenu(this);
    TestPopupMenu->SetName("TestPopupMenu");
    TestList->SetPopupMenu(TestPopupMenu);
    StartPopup = MenuItem(TestPopupMenu, "StartPopup", "&Start Test", &THostForm::StartBtnClick);
    StopPopup = MenuItem(TestPopupMenu, "StopPopup", "&Stop Test", &THostForm::StopBtnClick);
    MenuItem(TestPopupMenu, "TestPopupSeparator1", "-", nullptr);
    TestEditPopup = MenuItem(TestPopupMenu, "TestEditPopup", "&Edit Host", &THostForm::EditBtnClick);
    TestDeletePopup = MenuItem(TestPopupMenu, "TestDeletePopup", "&Remove Host", &THostForm::DeleteBtnClick);
    MenuItem(TestPopupMenu, "TestPopupSeparator2", "-", nullptr);
    DeleteFailedPopup =
        MenuItem(TestPopupMenu, "DeleteFailedPopup", "&Remove failed Hosts", &THostForm::DeleteFailedBtnClick);
    for (TMenuItem* item : {StopPopup, TestEditPopup, TestDeletePopup, DeleteFailedPopup})
        item->SetEnabled(false);

    TestList->OnSelectItem = [this](TObject* Sender, TListItem* Item, bool Selected) {
        HostListSelectItem(Sender, Item, Selected);
    };
    TestList->OnCustomDrawItem = [this](TListView* Sender, TListItem* Item, TCustomDrawState State,
                                        bool& DefaultDraw) { HostListCustomDrawItem(Sender, Item, State, DefaultDraw); };
    TestList->OnCustomDrawSubItem = [this](TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State,
                                           bool& DefaultDraw) {
        HostListCustomDrawSubItem(Sender, Item, SubItem, State, DefaultDraw);
    };
    TestList->OnDblClick = [this](TObject* Sender) { HostListDblClick(Sender); };
    StartBtn->OnClick = [this](TObject* Sender) { StartBtnClick(Sender); };
    StopBtn->OnClick = [this](TObject* Sender) { StopBtnClick(Sender); };
    DeleteFailedBtn->OnClick = [this](TObject* Sender) { DeleteFailedBtnClick(Sender); };
}

// Copies host rows into test rows within one update: the caption, the protocol name from sub-item
// 1, an empty status and response, and the row code with its picture.
void THostForm::BuildTestList(bool SelectedOnly)
{
    TestList->Items().BeginUpdate();
    TestList->Items().Clear();
    for (int i = 0; i < HostList->Items().Count(); ++i) {
        TListItem* host = HostList->Items().Items(i);
        if (SelectedOnly && !host->Selected())
            continue;
        TListItem* row = TestList->Items().Add();
        row->SetCaption(host->Caption());
        const std::string protocol = host->SubItems().Count() > 1 ? host->SubItems().Strings(1) : "";
        for (const std::string& text : {protocol, std::string(), std::string()})
            row->SubItems().Add(text);
        SetRowCode(row, RowCode(host));
        row->SetImageIndex(ProtocolPicture(RowCode(host)));
    }
    TestList->Items().EndUpdate();
}

// Tests only the selected host rows; TextAllBtnClick tests every row.
void THostForm::TestBtnClick(TObject* Sender)
{
    BuildTestList(true);
    StartBtnClick(Sender);
}

void THostForm::TextAllBtnClick(TObject* Sender)
{
    BuildTestList(false);
    StartBtnClick(Sender);
}

void THostForm::StartBtnClick(TObject*)
{
    std::vector<TTestHost> hosts;
    // Row i of the test list becomes host i of the test, the same index the workers report back,
    // so the rows must stay in place while the test runs.
    for (int i = 0; i < TestList->Items().Count(); ++i) {
        TListItem* row = TestList->Items().Items(i);
        row->SubItems().SetStrings(StatusColumn, "");
        row->SubItems().SetStrings(ResponseColumn, "");
        // Pictures of an earlier test go too, so that "Remove failed hosts" takes only this one's.
        row->SetImageIndex(ProtocolPicture(RowCode(row)));
        hosts.push_back({row->Caption(), RowCode(row)});
    }
    // The bar steps once for each ended row, so its maximum is the row count; with no rows, the
    // first tick returns AllStarted and stops the timer.
    ProgressBar->SetMax(static_cast<int>(hosts.size()));
    ProgressBar->SetPosition(0);
    PageControl->SetActivePage(TestTab);
    TTestErrorTexts texts;
    // The error texts are looked up here, on the main thread, and handed on to every worker.
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = PanelMessage(TestErrorKeys[i]);
    serverTest_.ErrorTexts = texts;
    // Start bumps the test's number, so reports of earlier workers that are still running are
    // dropped.
    serverTest_.Start(std::move(hosts));
    LastShown = 0;
    Timer->SetEnabled(true);
    UpdateControls();
}

// Only stops the starting of workers; those already running still report, and the hourglass stays
// until TestEnded finds none left.
void THostForm::StopBtnClick(TObject*)
{
    Timer->SetEnabled(false);
    if (Running() > 0)
        SetCursor(crHourGlass);
    UpdateControls();
}

void THostForm::TimerTimer(TObject* Sender)
{
    // NothingStarted finds no row in TestRow, so a tick at the limit of running workers changes
    // nothing.
    const int started = serverTest_.Tick();
    // The timer ends itself once every row has had its worker.
    if (started == TServerTest::AllStarted) {
        StopBtnClick(Sender);
    } else if (TListItem* row = TestRow(started)) {
        row->SetImageIndex(TestRunningPicture);
        row->SubItems().SetStrings(StatusColumn, PanelMessage("TEST_CONNECTING"));
        UpdateControls();
    }
}

// Turns an index outside the list, such as NothingStarted, into null, so reports for rows that are
// gone are ignored.
TListItem* THostForm::TestRow(int Index) const
{
    return Index >= 0 && Index < TestList->Items().Count() ? TestList->Items().Items(Index) : nullptr;
}

void THostForm::TestConnect(int Index)
{
    if (TListItem* row = TestRow(Index))
        row->SubItems().SetStrings(StatusColumn, PanelMessage("TEST_CONNECTED"));
}

void THostForm::TestDisconnect(int Index)
{
    if (TListItem* row = TestRow(Index))
        row->SubItems().SetStrings(StatusColumn, PanelMessage("TEST_DISCONNECTED"));
}

// A time report: the status gets the server's time, the picture marks success, and the response
// column shows the elapsed milliseconds as seconds.
void THostForm::TestTime(int Index, int ResponseMs, TDateTime ServerTime)
{
    if (TListItem* row = TestRow(Index)) {
        row->SubItems().SetStrings(StatusColumn, TimeReceivedText(PanelMessage("TEST_TIME"), ServerTime));
        row->SetImageIndex(TestTimePicture);
        row->SubItems().SetStrings(ResponseColumn, ResponseText(ResponseMs));
    }
    TestEnded(Index);
}

// An error report: the status gets the worker's error text, and the row gets the failed picture
// that DeleteFailedBtnClick later selects by.
void THostForm::TestError(int Index, const std::string& Text)
{
    if (TListItem* row = TestRow(Index)) {
        row->SubItems().SetStrings(StatusColumn, PanelMessage("TEST_ERROR") + " " + Text);
        row->SubItems().SetStrings(ResponseColumn, PanelMessage("TEST_FAILED"));
        row->SetImageIndex(TestFailedPicture);
    }
    TestEnded(Index);
}

void THostForm::TestEnded(int Index)
{
    // Scrolls only forward: once row 7 has been shown, the end report of row 5 leaves both the
    // view and LastShown as they are.
    if (Index > LastShown) {
        if (TListItem* row = TestRow(Index))
            row->MakeVisible(false);
        LastShown = Index;
    }
    ProgressBar->StepBy(1);
    UpdateControls();
    // Running has already fallen before this report arrives, so at the last report it is 0 and the
    // cursor returns to normal.
    if (Running() <= 0)
        SetCursor(crDefault);
}

// Colours the response column red for failed rows and navy otherwise; every other column takes
// HostList's font colour.
void THostForm::HostListCustomDrawSubItem(TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState, bool&)
{
    // Column 0 is the caption: the response is sub-item 2.
    if (SubItem == ResponseColumn + 1)
        Sender->Canvas().Font.SetColor(Item->ImageIndex() == TestFailedPicture ? clRed : clNavy);
    else
        Sender->Canvas().Font.SetColor(HostList->Font().Color());
}

// After a confirmation, removes every row whose picture marks a failed test from both lists,
// finding the matching host rows through SelectMatchingHosts, and marks the list changed so that
// closing saves it.
void THostForm::DeleteFailedBtnClick(TObject*)
{
    if (MessageBox(this, PanelMessage("DELETE_FAILED"), PanelMessage("DELETE_CAPTION"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ChangeSelection(
        [&] { TestList->SelectWhere([](const TListItem* Row) { return Row->ImageIndex() == TestFailedPicture; }); });
    SelectMatchingHosts(TestList, HostList);
    HostList->DeleteSelected();
    TestList->DeleteSelected();
    // The failed rows are gone, so the status bar stops counting them.
    serverTest_.ClearFailedCount();
    Modified = true;
    UpdateControls();
}
