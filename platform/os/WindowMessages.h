#pragma once
// Window messages between processes: "find the window of class C", WM_COPYDATA, WM_QUIT and the
// activation of a running instance, between the service, the panel and the wizard.
//
// A process that wants messages registers a window (TMessageWindow) of a class and a title. Its
// endpoint is a Unix socket RuntimeDir()/windows/<class>.<pid>.<n>; a thread of the layer takes
// each request and hands the message to the queue of the thread that registered the window (the
// main thread's loop, or the Qt loop that pumps the same queue), where the window's method handles
// it. The receiver takes a request only from root, from its own user, or from the time service's
// account "tikkora" (where the machine has that user, the service runs as it), checked with
// SO_PEERCRED, and copy-data only of exactly the size the window was made for; everything else
// is dropped unread. The endpoint's file lets only those connect (the account through an access
// control list), so that no other user's connects can fill the window's queue; the window's
// thread empties the queue at each wake.
//
// Senders find windows by class (and title) and send or post to them. A sender never waits longer
// than its time-out for all the windows it addresses together (a window's full queue is waited
// for within it, not given up at once), never follows a path that is not a socket, and each
// request names the class it expects, so an endpoint that no longer answers to that class (a
// window gone, a receiver restarted under another name) counts as not reached.
// Several windows of one class (several users' panels) each get what is sent to the class.
//
// Anyone may register windows, so a send holds its own against endpoints that never answer: it
// keeps a bounded number of requests open at once, of them a few per user (the user whose file
// the endpoint is), and the users take turns, so that however many endpoints one user makes the
// windows of the others are reached within the time-out. Endpoints that nobody listens on any
// more (their processes ended), and those of users whose windows would not take the request,
// cost no wait.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "rtl/Messages.h"

using ULONG_PTR = uintptr_t;

constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COPYDATA = 0x004A;
// WParam of WM_ACTIVATE: bring the window to the front (restore it when minimised).
constexpr WPARAM WA_ACTIVE = 1;

// What a WM_COPYDATA message's LParam points to, valid while the window's method handles it.
struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    uint32_t cbData;
    const void* lpData;
};

// How long a sender waits by default for all the windows it addresses.
constexpr int WindowMessageTimeoutMs = 1000;
// The largest copy-data a window can be made for.
constexpr size_t MaxCopyDataSize = 60 * 1024;

// A window of some process as a search found it.
struct TWindowAddress {
    std::string ClassName;
    std::string Title;
    pid_t ProcessId = 0;
    uid_t UserId = 0; // of the process, as the kernel says
    std::string Path; // its endpoint
};

// Whether the window belongs to a process of the calling user (root and the service's account
// find other users' windows too).
bool OfThisUser(const TWindowAddress& Window);

// A window of this process that other processes find and send messages to.
class TMessageWindow {
public:
    // Registers a window of ClassName (1..100 characters, none of them "/", "\" or a control
    // character) on the calling thread, whose queue must be pumped. Method gets WM_COPYDATA (LParam
    // pointing to a COPYDATASTRUCT), WM_ACTIVATE and any other posted message but WM_QUIT, which
    // ends the thread's loop (PostQuitMessage with the message's WParam) without reaching Method.
    // CopyDataSize: the only size of copy-data taken (0: none taken). Raises EOSError when the
    // endpoint cannot be made.
    TMessageWindow(const std::string& ClassName, const std::string& Title, TWndMethod Method,
                   size_t CopyDataSize = 0);
    // Removes the endpoint; requests not yet handled are dropped.
    ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    const std::string& ClassName() const;
    std::string Title() const;
    void SetTitle(const std::string& Title);
    // The endpoint's path.
    const std::string& Path() const;

private:
    struct TState;
    std::shared_ptr<TState> state_;
};

// The windows of ClassName (any class when empty) whose title is Title (any title when absent)
// that answer within TimeoutMs, in the order of their endpoints' names. Windows of other users
// do not answer unless the caller is root or the service's account. Endpoints left behind by ended processes are removed
// where the caller may.
std::vector<TWindowAddress> FindWindows(const std::string& ClassName, const std::optional<std::string>& Title = {},
                                        int TimeoutMs = WindowMessageTimeoutMs);

// Sends copy-data to the window; true when it took it (handed it to its thread's queue).
bool SendCopyData(const TWindowAddress& Window, ULONG_PTR DwData, std::span<const uint8_t> Data,
                  int TimeoutMs = WindowMessageTimeoutMs);
// Posts a message to the window; true when it took it. WM_COPYDATA cannot be posted.
bool PostWindowMessage(const TWindowAddress& Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                       int TimeoutMs = WindowMessageTimeoutMs);

// The same to every window of the class at once, within one TimeoutMs for all of them; each
// returns how many windows took it.
int SendCopyDataToClass(const std::string& ClassName, ULONG_PTR DwData, std::span<const uint8_t> Data,
                        int TimeoutMs = WindowMessageTimeoutMs);
int PostMessageToClass(const std::string& ClassName, UINT Msg, WPARAM WParam, LPARAM LParam,
                       int TimeoutMs = WindowMessageTimeoutMs);
// The same, but only to the windows whose processes run as root or as the caller: a window that
// another user made (perhaps to pass for the program's) is not addressed, whoever the caller is.
int PostMessageToOwnClass(const std::string& ClassName, UINT Msg, WPARAM WParam, LPARAM LParam,
                          int TimeoutMs = WindowMessageTimeoutMs);

// The folder of the endpoints: RuntimeDir()/windows.
std::string WindowsFolder();
// Makes the folder of the endpoints, and the run-time folder above it, where they are missing:
// writable by all and sticky, so that every user's programs can register windows and none can
// remove another's endpoint. The time service makes it at its start, as root, so that the panels
// of all users can take its reports. False, with the reason, when it cannot be made or belongs to
// another user than root and the caller.
bool MakeWindowsFolder(std::string& Why);
