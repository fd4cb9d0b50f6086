#pragma once
// The "Select Server" dialog: the known time servers of hosts.dat, sorted and striped, to add,
// edit, remove and test, and to take into the settings' host list. The server list and the file
// are in Selecthost.cpp, the page "Test Results" in SelecthostTestPage.cpp.
//
// The caller shows it modally and, on OK, takes the rows of HostList that are selected
// (SelectedHosts). Every opening reads the file again; closing saves it when the list was changed
// (asking first on Cancel), keeping the previous file as hosts.bak.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "HostsFile.h"
#include "ServerTest.h"
#include "ui/Forms.h"
#include "ui/ListView.h"

class TASimpleLanguage;
class TButton;
class TEditHostForm;
class TImageList;
class TMenuItem;
class TPopupMenu;
class TIniFile;
class TPageControl;
class TProgressBar;
class TStatusBar;
class TTabSheet;
class TTimer;

// The picture of a host protocol code in the lists: 2 SNTP, 3 Time, 4 Daytime, 5 NIST.
int ProtocolPicture(int Code);
// The pictures of the test list's rows besides those of the protocols, and of the sorted column.
constexpr int TestRunningPicture = 6;
constexpr int TestTimePicture = 7;
constexpr int TestFailedPicture = 8;

// Adds the columns (caption, width) to a list.
void AddColumns(TListView* List, std::initializer_list<std::pair<const char*, int>> Columns);

// The host protocol code kept with a row of either list.
int RowCode(const TListItem* Row);
void SetRowCode(TListItem* Row, int Code);

class THostForm : public TForm {
public:
    explicit THostForm(TComponent* Owner);
    ~THostForm() override;

    TPageControl* PageControl;
    TTabSheet* HostTab;
    TListView* HostList;
    TButton* TestBtn;
    TButton* TextAllBtn;
    TButton* AddBtn;
    TButton* EditBtn;
    TButton* DeleteBtn;
    TPopupMenu* HostPopupMenu;
    TMenuItem* AddPopup;
    TMenuItem* EditPopup;
    TMenuItem* DeletePopup;
    TMenuItem* TestPopup;
    TMenuItem* TestAllPopup;
    TTabSheet* TestTab;
    TListView* TestList;
    TButton* StartBtn;
    TButton* StopBtn;
    TButton* DeleteFailedBtn;
    TPopupMenu* TestPopupMenu;
    TMenuItem* StartPopup;
    TMenuItem* StopPopup;
    TMenuItem* TestEditPopup;
    TMenuItem* TestDeletePopup;
    TMenuItem* DeleteFailedPopup;
    TButton* OkBtn;
    TButton* CancelBtn;
    TStatusBar* StatusBar;
    TProgressBar* ProgressBar;
    TTimer* Timer;
    TImageList* ImageList;
    TASimpleLanguage* Language;
    // The host editor of Add and Edit.
    TEditHostForm* EditHostForm;

    // Only while the file is read.
    std::unique_ptr<TIniFile> HostsFile;
    int SortColumn = 0;
    // The highest test row scrolled into view.
    int LastShown = 0;
    bool SortDescending = false;
    bool Modified = false;
    std::string HostsPath;

    // The counters of the running test: workers started and not yet reported, the last row
    // started, failed rows.
    int Running() const { return serverTest_.Running(); }
    int NextIndex() const { return serverTest_.NextIndex(); }
    int FailedCount() const { return serverTest_.FailedCount(); }
    // The test's machinery (a test gives it workers of its own).
    TServerTest& ServerTest() { return serverTest_; }

    // The rows of HostList, in list order, and the selected ones.
    std::vector<THostEntry> Hosts() const;
    std::vector<THostEntry> SelectedHosts() const;

    // The server list and the file.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void StatusBarResize(TObject* Sender);
    void ReadHostSection(const std::string& Section, const std::string& ProtocolName, int Code);
    void UpdateControls();
    void SelectMatchingHosts(TListView* Source, TListView* Target);
    void HostListSelectItem(TObject* Sender, TListItem* Item, bool Selected);
    void HostListColumnClick(TObject* Sender, TListColumn* Column);
    void HostListCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare);
    void HostListCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw);
    void HostListDblClick(TObject* Sender);
    void AddBtnClick(TObject* Sender);
    void EditBtnClick(TObject* Sender);
    void DeleteBtnClick(TObject* Sender);

    // The server test.
    void TestBtnClick(TObject* Sender);
    void TextAllBtnClick(TObject* Sender);
    void StartBtnClick(TObject* Sender);
    void StopBtnClick(TObject* Sender);
    void TimerTimer(TObject* Sender);
    void DeleteFailedBtnClick(TObject* Sender);
    void TestConnect(int Index);
    void TestDisconnect(int Index);
    void TestTime(int Index, int ResponseMs, TDateTime ServerTime);
    void TestError(int Index, const std::string& Text);
    void HostListCustomDrawSubItem(TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State,
                                   bool& DefaultDraw);

private:
    void BuildHostTab();
    void BuildTestTab();
    // A page of the page control with a list and, at its right, a column for its buttons.
    TTabSheet* MakePage(const char* Name, const char* Caption, const char* ListName, const char* ButtonsName,
                        TListView*& List, TWinControl*& Buttons);
    TButton* PageButton(TWinControl* Buttons, const char* Name, const char* Caption, int Top);
    // An item of a page's pop-up menu ("-": a separator).
    TMenuItem* MenuItem(TPopupMenu* Menu, const char* Name, const char* Caption, void (THostForm::*Handler)(TObject*));
    // A row of HostList for Entry (appended).
    TListItem* AddHostRow(const THostEntry& Entry);
    void SetHostRow(TListItem* Item, const THostEntry& Entry);
    void ShowSortedColumn();
    // The refusal of an entry that would stand twice in the list (Except: the row being edited).
    std::string DuplicateRefusal(const THostEntry& Entry, const TListItem* Except) const;
    // Shows the editor for Entry; true on OK, with the entry edited.
    bool EditHost(THostEntry& Entry, const TListItem* Except);
    void BuildTestList(bool SelectedOnly);
    // The test row of a report, or null when the list has no such row.
    TListItem* TestRow(int Index) const;
    // The common ending of a time or error report.
    void TestEnded(int Index);
    // Runs Change, which selects and deselects rows, and updates the controls once at its end,
    // not at each row (each update counts the selection: minutes for thousands of rows).
    void ChangeSelection(const std::function<void()>& Change);
    int changingSelection_ = 0;

    TServerTest serverTest_;
};
