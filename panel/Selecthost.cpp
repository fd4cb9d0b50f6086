/*
 * Builds the server selection dialog entirely in code: a page control with a server-list tab and a
 * test tab, OK and Cancel, a status bar holding a progress bar, a 500 ms timer, and a server test
 * whose reports go to per-row handlers. FormShow reloads the hosts file into the list each time,
 * and Add, Edit and Remove change the rows and set Modified. FormCloseQuery writes the list back
 * when the dialog closes with changes. UpdateControls recomputes every button and popup item
 * through HostFormControls, and ChangeSelection holds it off while a selection is rewritten in
 * bulk.
 */
#include "Selecthost.h"

#include <map>
#include <set>

#include "HostListSorting.h"

#include "Edithost.h"
#include "PanelMessages.h"
#include "SelecthostRules.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "rtl/Strings.h"
#include "rtl/Timer.h"
#include "ui/ComCtrls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/ImageList.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

// The widths of the status bar's panels 1 and 2; panel 0 takes the rest.
constexpr int ProgressPanelWidth = 158;
// StatusBarResize gives panel 0 the width left over after these two.
constexpr int LastPanelWidth = 30;

// Creates a control owned by the form and shown inside Parent; the default anchors keep it at its
// left-top place when the form resizes.
template <class T>
T* Place(THostForm* Form, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height,
         const TAnchors& Anchors = {akLeft, akTop})
{
    auto* control = new T(Form);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Left, Top, Width, Height);
    control->SetAnchors(Anchors);
    return control;
}

// Every button has the fixed height 25.
TButton* PlaceButton(THostForm* Form, TWinControl* Parent, const char* Name, const char* Caption, int Left, int Top,
                     int Width, const TAnchors& Anchors)
{
    auto* button = Place<TButton>(Form, Parent, Name, Left, Top, Width, 25, Anchors);
    button->SetCaption(Caption);
    return button;
}

} // namespace

// Maps a protocol code to its index in the HOSTLIST images, with codes 1 and 2 sharing 3 and codes
// 3 and 4 sharing 4; any code outside 0..HostProtocolCount-1 gives -1.
int ProtocolPicture(int Code)
{
    static constexpr int Pictures[HostProtocolCount] = {2, 3, 3, 4, 4, 5};
    return Code >= 0 && Code < HostProtocolCount ? Pictures[Code] : -1;
}

// The code is stored in the row's Data pointer value itself, not behind it, so nothing is
// allocated per row; only SetRowCode should write what RowCode reads.
int RowCode(const TListItem* Row) { return static_cast<int>(reinterpret_cast<intptr_t>(Row->Data)); }

void SetRowCode(TListItem* Row, int Code) { Row->Data = reinterpret_cast<void*>(static_cast<intptr_t>(Code)); }

THostForm::THostForm(TComponent* Owner) : TForm(Owner)
{
    SetName("HostForm");
    SetCaption("Select Server");
    SetBorderIcons({biSystemMenu});
    Position = poMainFormCenter;
    SetBounds(0, 0, 580, 450);
    SetConstraints({550, 350, 0, 0});
    HostsPath = DataFolder() + "hosts.dat";

    ImageList = new TImageList(this);
    ImageList->SetName("ImageList");
    ImageList->ResourceLoad("HOSTLIST");
    Language = new TASimpleLanguage(this);
    Language->SetName("Language");

    StatusBar = new TStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    // Panel 0 starts 300 wide until StatusBarResize gives it the rest.
    for (const int width : {300, ProgressPanelWidth, LastPanelWidth})
        StatusBar->AddPanel().SetWidth(width);
    ProgressBar = new TProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    // It stays hidden and without a parent until FormCreate; UpdateControls shows it while a test
    // is in progress.
    ProgressBar->SetVisible(false);

    // Positions are offsets from the client size, so Cancel at width - 83 and 75 wide leaves an
    // 8-pixel right margin, and the anchors keep it there.
    const int width = ClientWidth();
    const int height = ClientHeight();
    PageControl = Place<TPageControl>(this, this, "PageControl", 8, 8, width - 16, height - 49,
                                      {akLeft, akTop, akRight, akBottom});
    PageControl->SetTabWidth(100);
    OkBtn = PlaceButton(this, this, "OkBtn", "OK", width - 164, height - 33, 75, {akRight, akBottom});
    OkBtn->ModalResult = mrOk;
    OkBtn->SetDefault(true);
    // OK starts off; FormShow turns it off again, and only UpdateControls turns it on.
    OkBtn->SetEnabled(false);
    CancelBtn = PlaceButton(this, this, "CancelBtn", "Cancel", width - 83, height - 33, 75, {akRight, akBottom});
    CancelBtn->ModalResult = mrCancel;
    CancelBtn->Cancel = true;

    // Both tabs must exist before UpdateControls runs, since it reads TestList, TestTab and the
    // test-tab buttons and popup items.
    BuildHostTab();
    BuildTestTab();

    Timer = new TTimer(this);
    Timer->SetName("Timer");
    Timer->SetEnabled(false);
    Timer->SetInterval(500);
    Timer->OnTimer = [this](TObject* Sender) { TimerTimer(Sender); };

    // One edit dialog is reused for every add and edit.
    EditHostForm = NewForm<TEditHostForm>(this);

    // Each report of the server test goes by its kind to the handler for its row index.
    serverTest_.OnReport = [this](const TTestReport& Report) {
        switch (Report.Kind) {
        case TTestReport::trConnect:
            TestConnect(Report.Index);
            break;
        case TTestReport::trDisconnect:
            TestDisconnect(Report.Index);
            break;
        case TTestReport::trTime:
            TestTime(Report.Index, Report.ResponseMs, Report.ServerTime);
            break;
        case TTestReport::trError:
            TestError(Report.Index, Report.Text);
            break;
        }
    };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    StatusBar->OnResize = [this](TObject* Sender) { StatusBarResize(Sender); };
}

THostForm::~THostForm() = default;

void THostForm::BuildHostTab()
{
    TWinControl* buttons;
    HostTab = MakePage("HostTab", "Server List", "HostList", "HostButtons", HostList, buttons);
    AddColumns(HostList, {{"Name", 120}, {"Description", 110}, {"Protocol", 76}, {"Country", 60}, {"State", 50}});
    TestBtn = PageButton(buttons, "TestBtn", "Test", 4);
    // Test, Edit and Remove start disabled because nothing is selected yet, and UpdateControls
    // later sets each together with its popup item.
    TestBtn->SetEnabled(false);
    TextAllBtn = PageButton(buttons, "TextAllBtn", "Test All", 34);
    AddBtn = PageButton(buttons, "AddBtn", "Add", 76);
    EditBtn = PageButton(buttons, "EditBtn", "Edit", 106);
    EditBtn->SetEnabled(false);
    DeleteBtn = PageButton(buttons, "DeleteBtn", "Remove", 136);
    DeleteBtn->SetEnabled(false);
    HostPopupMenu = new TPopupMenu(this);
    HostPopupMenu->SetName("HostPopupMenu");
    HostList->SetPopupMenu(HostPopupMenu);
    AddPopup = MenuItem(HostPopupMenu, "AddPopup", "&Add Host", &THostForm::AddBtnClick);
    EditPopup = MenuItem(HostPopupMenu, "EditPopup", "&Edit Host", &THostForm::EditBtnClick);
    DeletePopup = MenuItem(HostPopupMenu, "DeletePopup", "&Remove Host", &THostForm::DeleteBtnClick);
    // A "-" caption with no handler makes a separator.
    MenuItem(HostPopupMenu, "HostPopupSeparator", "-", nullptr);
    TestPopup = MenuItem(HostPopupMenu, "TestPopup", "&Test Host", &THostForm::TestBtnClick);
    TestAllPopup = MenuItem(HostPopupMenu, "TestAllPopup", "Test &all Hosts", &THostForm::TextAllBtnClick);
    for (TMenuItem* item : {EditPopup, DeletePopup, TestPopup})
        item->SetEnabled(false);

    HostList->OnSelectItem = [this](TObject* Sender, TListItem* Item, bool Selected) {
        HostListSelectItem(Sender, Item, Selected);
    };
    HostList->OnColumnClick = [this](TObject* Sender, TListColumn* Column) { HostListColumnClick(Sender, Column); };
    HostList->OnCompare = [this](TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare) {
        HostListCompare(Sender, Item1, Item2, Data, Compare);
    };
    HostList->OnCustomDrawItem = [this](TListView* Sender, TListItem* Item, TCustomDrawState State,
                                        bool& DefaultDraw) { HostListCustomDrawItem(Sender, Item, State, DefaultDraw); };
    HostList->OnDblClick = [this](TObject* Sender) { HostListDblClick(Sender); };
    TestBtn->OnClick = [this](TObject* Sender) { TestBtnClick(Sender); };
    TextAllBtn->OnClick = [this](TObject* Sender) { TextAllBtnClick(Sender); };
    AddBtn->OnClick = [this](TObject* Sender) { AddBtnClick(Sender); };
    EditBtn->OnClick = [this](TObject* Sender) { EditBtnClick(Sender); };
    DeleteBtn->OnClick = [this](TObject* Sender) { DeleteBtnClick(Sender); };
}

// Returns the page and hands back the list and its 140-pixel right-hand button column through the
// reference parameters. With HideSelection off the selection stays visible while a button has the
// focus.
TTabSheet* THostForm::MakePage(const char* Name, const char* Caption, const char* ListName, const char* ButtonsName,
                               TListView*& List, TWinControl*& Buttons)
{
    auto* page = new TTabSheet(this);
    page->SetName(Name);
    page->SetCaption(Caption);
    page->SetPageControl(PageControl);
    auto* column = new TPanel(this);
    column->SetName(ButtonsName);
    column->SetParent(page);
    column->SetBevelOuter(bvNone);
    column->SetWidth(140);
    column->SetAlign(alRight);
    Buttons = column;
    List = new TListView(this);
    List->SetName(ListName);
    List->SetParent(page);
    List->SetAlign(alClient);
    List->SetMultiSelect(true);
    List->SetRowSelect(true);
    List->SetHideSelection(false);
    List->SetSmallImages(ImageList);
    return page;
}

// Each page button sits at left 8 and is 128 wide inside the 140-wide column, leaving 4 pixels on
// the right.
TButton* THostForm::PageButton(TWinControl* Buttons, const char* Name, const char* Caption, int Top)
{
    return PlaceButton(this, Buttons, Name, Caption, 8, Top, 128, {akLeft, akTop});
}

// Handler is null for a separator; otherwise it is bound to this form through the member pointer.
TMenuItem* THostForm::MenuItem(TPopupMenu* Menu, const char* Name, const char* Caption,
                               void (THostForm::*Handler)(TObject*))
{
    auto* item = new TMenuItem(this);
    item->SetName(Name);
    item->SetCaption(Caption);
    if (Handler)
        item->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    Menu->Items().Add(item);
    return item;
}

void AddColumns(TListView* List, std::initializer_list<std::pair<const char*, int>> Columns)
{
    for (const auto& [caption, width] : Columns) {
        TListColumn* column = List->Columns().Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
}

void THostForm::FormCreate(TObject*) { ProgressBar->SetParent(StatusBar); }

// Each show discards any rows left from before, reloads the file and resets sorting to the first
// column, ascending.
void THostForm::FormShow(TObject*)
{
    HostList->Items().BeginUpdate();
    HostList->Items().Clear();
    SortColumn = 0;
    SortDescending = false;
    const std::string file = HostsFileToRead(HostsPath);
    // An empty name means there is no file to read, and the list stays empty.
    if (!file.empty()) {
        // HostsFile exists only while the sections are read, and ReadHostSection dereferences it,
        // so that method works only inside this block.
        HostsFile = std::make_unique<TIniFile>(file);
        for (int code = 0; code < HostProtocolCount; ++code)
            ReadHostSection(HostSection(code), HostProtocolName(code), code);
        HostsFile.reset();
    }
    // EndUpdate comes before sorting so all rows exist when AlphaSort runs.
    HostList->Items().EndUpdate();
    HostList->AlphaSort();
    ShowSortedColumn();
    PageControl->SetActivePage(HostTab);
    UpdateControls();
    // This overrides whatever UpdateControls set, so a freshly shown dialog needs a change before
    // OK can be used.
    OkBtn->SetEnabled(false);
    Modified = false;
}

// Adds a row for each entry that the free function of the same name reads for Code from the open
// HostsFile.
void THostForm::ReadHostSection(const std::string&, const std::string&, int Code)
{
    for (const THostEntry& entry : ::ReadHostSection(*HostsFile, Code))
        AddHostRow(entry);
}

TListItem* THostForm::AddHostRow(const THostEntry& Entry)
{
    TListItem* item = HostList->Items().Add();
    SetHostRow(item, Entry);
    return item;
}

// Subitems go in the order Description, protocol name, Country, State; EntryOf reads them back by
// these indexes and takes the code from Data rather than from index 1.
void THostForm::SetHostRow(TListItem* Item, const THostEntry& Entry)
{
    Item->SetCaption(Entry.Name);
    Item->SubItems().Clear();
    for (const std::string& text : {Entry.Description, std::string(HostProtocolName(Entry.Code)), Entry.Country,
                                    Entry.State})
        Item->SubItems().Add(text);
    Item->SetImageIndex(ProtocolPicture(Entry.Code));
    SetRowCode(Item, Entry.Code);
}

namespace {

// A row with fewer subitems reads the missing ones as empty strings.
THostEntry EntryOf(TListItem* Item)
{
    const TStrings& sub = Item->SubItems();
    const auto text = [&](int Index) { return Index < sub.Count() ? sub.Strings(Index) : std::string(); };
    return {Item->Caption(), text(0), RowCode(Item), text(2), text(3)};
}

} // namespace

// Rows come in the list's current order, so after a sort the result follows the sorted order.
std::vector<THostEntry> THostForm::Hosts() const
{
    std::vector<THostEntry> hosts;
    for (int i = 0; i < HostList->Items().Count(); ++i)
        hosts.push_back(EntryOf(HostList->Items().Items(i)));
    return hosts;
}

// Walks every row rather than following the selection, so the result also keeps list order.
std::vector<THostEntry> THostForm::SelectedHosts() const
{
    std::vector<THostEntry> hosts;
    for (int i = 0; i < HostList->Items().Count(); ++i)
        if (TListItem* item = HostList->Items().Items(i); item->Selected())
            hosts.push_back(EntryOf(item));
    return hosts;
}

// ClickHostListColumn receives the sort state by reference, and HostListCompare reads that state
// while the list sorts.
void THostForm::HostListColumnClick(TObject*, TListColumn* Column)
{
    ClickHostListColumn(*HostList, *Column, SortColumn, SortDescending);
}

void THostForm::ShowSortedColumn() { ShowHostListSortColumn(*HostList, SortColumn, SortDescending); }

void THostForm::HostListCompare(TObject*, TListItem* Item1, TListItem* Item2, int, int& Compare)
{
    Compare = CompareHostItems(Item1, Item2, SortColumn, SortDescending);
}

void THostForm::HostListCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState, bool&)
{
    StripeHostRow(*Sender, *Item);
}

void THostForm::HostListSelectItem(TObject*, TListItem*, bool)
{
    // Skipped while ChangeSelection rewrites the selection, which would otherwise recompute the
    // controls once for every row it touches.
    if (!changingSelection_)
        UpdateControls();
}

void THostForm::ChangeSelection(const std::function<void()>& Change)
{
    // A counter, so nested calls keep the suppression until the outermost one ends; the controls
    // are then updated once at the end of each call.
    ++changingSelection_;
    Change();
    --changingSelection_;
    UpdateControls();
}

// Closing with mrOk goes through FormCloseQuery, which saves changes.
void THostForm::HostListDblClick(TObject*) { SetModalResult(mrOk); }

// Gathers counts and states from both lists, the tests and the timer, lets HostFormControls
// decide, and sets each button together with its popup item so the two never disagree.
void THostForm::UpdateControls()
{
    THostFormFacts facts;
    facts.HostsSelected = HostList->SelCount();
    facts.TestRows = TestList->Items().Count();
    facts.TestsSelected = TestList->SelCount();
    facts.Running = Running();
    facts.TimerEnabled = Timer->Enabled();
    facts.FailedCount = FailedCount();
    facts.TestPageActive = PageControl->ActivePage() == TestTab;
    const THostFormControls enabled = HostFormControls(facts);
    for (const auto& [button, item, on] :
         {std::tuple{TestBtn, TestPopup, enabled.Test}, {EditBtn, EditPopup, enabled.Edit},
          {DeleteBtn, DeletePopup, enabled.Delete}, {StartBtn, StartPopup, enabled.Start},
          {StopBtn, StopPopup, enabled.Stop}, {DeleteFailedBtn, DeleteFailedPopup, enabled.DeleteFailed}}) {
        button->SetEnabled(on);
        item->SetEnabled(on);
    }
    TestEditPopup->SetEnabled(enabled.TestEdit);
    TestDeletePopup->SetEnabled(enabled.TestDelete);
    OkBtn->SetEnabled(enabled.Ok);
    CancelBtn->SetEnabled(enabled.Cancel);

    // The status text and the progress bar depend only on the running tests, the timer and the
    // failure count.
    StatusBar->Panels(0).SetText(HostFormStatusText(Running(), Timer->Enabled(), FailedCount(),
                                                    PanelMessage("TEST_PROGRESS"), PanelMessage("TEST_STOPPING"),
                                                    PanelMessage("TEST_ADDRFAILED")));
    ProgressBar->SetVisible(TestInProgress(Running(), Timer->Enabled()));
}

void THostForm::StatusBarResize(TObject*)
{
    // Example: a status bar 580 wide gives panel 0 580 - 158 - 30 = 392. The progress bar then
    // fills panel 1 with a 1-pixel inset on each side.
    StatusBar->Panels(0).SetWidth(StatusBar->Width() - ProgressPanelWidth - LastPanelWidth);
    const TRect panel = StatusBar->PanelRect(1);
    ProgressBar->SetBounds(panel.Left + 1, panel.Top + 1, panel.Right - panel.Left - 2, panel.Bottom - panel.Top - 2);
}

void THostForm::SelectMatchingHosts(TListView* Source, TListView* Target)
{
    // The first target row of each caption (case-sensitive) and code.
    const auto key = [](const TListItem* Row) { return std::pair(Row->Caption(), RowCode(Row)); };
    std::map<std::pair<std::string, int>, const TListItem*> firstRow;
    for (int j = 0; j < Target->Items().Count(); ++j)
        firstRow.try_emplace(key(Target->Items().Items(j)), Target->Items().Items(j));
    // A selected source row with no match adds nothing, and of target rows with the same caption
    // and code only the first gets selected.
    std::set<const TListItem*> matching;
    for (int i = 0; i < Source->Items().Count(); ++i)
        if (const TListItem* selected = Source->Items().Items(i); selected->Selected())
            if (const auto row = firstRow.find(key(selected)); row != firstRow.end())
                matching.insert(row->second);
    ChangeSelection([&] { Target->SelectWhere([&](const TListItem* Row) { return matching.count(Row) > 0; }); });
}

// The name matches case-insensitively (SameText) and the code exactly; Except skips the row being
// edited so it does not clash with itself. An empty string means the entry is accepted.
std::string THostForm::DuplicateRefusal(const THostEntry& Entry, const TListItem* Except) const
{
    for (int i = 0; i < HostList->Items().Count(); ++i) {
        const TListItem* row = HostList->Items().Items(i);
        if (row != Except && RowCode(row) == Entry.Code && SameText(row->Caption(), Entry.Name))
            return PanelMessage("HOST_DUPLICATE");
    }
    return "";
}

bool THostForm::EditHost(THostEntry& Entry, const TListItem* Except)
{
    EditHostForm->Language->SetFileName(Language->FileName());
    EditHostForm->SetEntry(Entry);
    // The check captures Except and is installed only for this modal run, then cleared, so it
    // never outlives the call.
    EditHostForm->CheckEntry = [this, Except](const THostEntry& Edited) { return DuplicateRefusal(Edited, Except); };
    const bool ok = EditHostForm->ShowModal() == mrOk;
    EditHostForm->CheckEntry = nullptr;
    if (ok)
        Entry = EditHostForm->Entry();
    return ok;
}

void THostForm::AddBtnClick(TObject*)
{
    THostEntry entry;
    // A cancelled dialog leaves the list and Modified untouched.
    if (!EditHost(entry, nullptr))
        return;
    AddHostRow(entry);
    Modified = true;
    UpdateControls();
}

void THostForm::EditBtnClick(TObject*)
{
    // On the test tab the host rows matching the selected test rows are selected first, so Edit
    // acts on the host behind a test row; only the row Selected returns is edited.
    if (PageControl->ActivePage() == TestTab)
        SelectMatchingHosts(TestList, HostList);
    TListItem* item = HostList->Selected();
    if (!item)
        return;
    THostEntry entry = EntryOf(item);
    if (!EditHost(entry, item))
        return;
    SetHostRow(item, entry);
    Modified = true;
    UpdateControls();
}

void THostForm::DeleteBtnClick(TObject*)
{
    if (MessageBox(this, PanelMessage("DELETE_ENTRY"), PanelMessage("DELETE_CAPTION"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // On the test tab both the selected test rows and their matching host rows are removed; on the
    // host tab only the host rows are.
    if (PageControl->ActivePage() == TestTab) {
        SelectMatchingHosts(TestList, HostList);
        TestList->DeleteSelected();
    }
    HostList->DeleteSelected();
    Modified = true;
    UpdateControls();
}

void THostForm::FormCloseQuery(TObject*, bool& CanClose)
{
    // Running tests are stopped whatever the reason for closing.
    if (Timer->Enabled() || Running() > 0)
        StopBtnClick(this);
    // Any other modal result closes without saving or asking.
    if (ModalResult() != mrOk && ModalResult() != mrCancel)
        return;
    // This leaves the host selection matching the test tab, so SelectedHosts reflects the rows
    // chosen there.
    if (PageControl->ActivePage() == TestTab)
        SelectMatchingHosts(TestList, HostList);
    if (!Modified)
        return;
    // OK saves without asking. After Cancel, No closes without saving, Yes saves, and any other
    // answer keeps the dialog open.
    if (ModalResult() == mrCancel) {
        const int answer = MessageBox(this, PanelMessage("SAVE_CHANGES"), PanelMessage("SAVE_CAPTION"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO)
            return;
        if (answer != IDYES) {
            CanClose = false;
            return;
        }
    }
    try {
        SaveHostsFile(HostsPath, Hosts());
        // Modified is cleared only after a successful save, so a failed save still counts as
        // unsaved.
        Modified = false;
    } catch (const EIniFileException& e) {
        // Nothing is lost: the dialog stays open with the list, both files as they were.
        CanClose = false;
        MessageBox(this, e.Message(), Caption(), MB_OK | MB_ICONERROR);
    }
}
