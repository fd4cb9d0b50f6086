#pragma once
// The rules of the "Select Server" dialog that can be computed apart from it: which controls are
// enabled, what the status bar says, how rows compare when sorted, and the texts of a test row.

#include <string>
#include <vector>

#include "rtl/DateTime.h"

// What the enabling of the dialog's controls depends on.
struct THostFormFacts {
    int HostsSelected = 0; // rows selected in the server list
    int TestRows = 0;
    int TestsSelected = 0; // rows selected in the test list
    int Running = 0;       // test workers started and not yet reported
    bool TimerEnabled = false;
    int FailedCount = 0;
    bool TestPageActive = false;
};

struct THostFormControls {
    bool Test = false;         // TestBtn, "&Test Host"
    bool Edit = false;         // EditBtn, "&Edit Host"
    bool Delete = false;       // DeleteBtn, "&Remove Host"
    bool Start = false;        // StartBtn, "&Start Test"
    bool Stop = false;         // StopBtn, "&Stop Test"
    bool TestEdit = false;     // "&Edit Host" of the test list's menu
    bool TestDelete = false;   // "&Remove Host" of the test list's menu
    bool DeleteFailed = false; // DeleteFailedBtn, "&Remove failed Hosts"
    bool Ok = false;
    bool Cancel = false;
    bool operator==(const THostFormControls&) const = default;
};

// A test runs from its start until its timer is off and its last worker has reported; until
// then it cannot be started again, nor its rows edited or removed (the workers' reports find
// their rows by index).
THostFormControls HostFormControls(const THostFormFacts& Facts);

// The first status panel: "  " + Progress while the test's timer runs, "  " + Stopping while
// workers still run after it stopped, then "  " + the number of failed rows + " " + AddrFailed
// when there are any, else "". The progress bar shows while the test runs.
bool TestInProgress(int Running, bool TimerEnabled);
std::string HostFormStatusText(int Running, bool TimerEnabled, int FailedCount, const std::string& Progress,
                               const std::string& Stopping, const std::string& AddrFailed);

// "s,mmm sec." (a comma whatever the locale): 1234 gives "1,234 sec.", 45 "0,045 sec.".
std::string ResponseText(int ResponseMs);
// TimeText + " " + the server's time as "yyyy-mm-dd hh:nn:ss".
std::string TimeReceivedText(const std::string& TimeText, TDateTime ServerTime);

// Rows of the server list as they are sorted: the caption, then the sub-items description,
// protocol name, country and state. Column 0 is the caption, column n the sub-item n - 1; texts
// compare by the system's locale without regard to case, the other way round when Descending.
int CompareHostRows(const std::vector<std::string>& A, const std::vector<std::string>& B, int SortColumn,
                    bool Descending);
