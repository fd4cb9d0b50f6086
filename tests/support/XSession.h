#pragma once
// A desktop of a test's own under X: a virtual X server (Xvfb, which picks a free display and
// tells it through -displayfd; keys do not repeat), the openbox window manager and, when asked, trayer as the
// system tray (which may take a moment more to take the tray's selection). While the session lives DISPLAY points at it, Qt programs use it (xcb) and
// reach no D-Bus session. Everything is started by the test and ended by its process id.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Peers.h"
#include "TestEnvironment.h"

// Tries Condition every 20 ms for up to TimeoutMs (an X server and its programs starting
// beside a loaded sanitizer build can take a while).
bool Eventually(const std::function<bool()>& Condition, int TimeoutMs = 30000);

// What a process is doing, for a failure's message: its state, where it waits, its kernel stack.
std::string ProcessState(pid_t Pid);

class TXSession {
public:
    // Logs go to Folder.
    TXSession(const std::string& Folder, bool WithTray, const std::string& Screen = "1024x768x24");
    ~TXSession();

    // Whether the server, the window manager (and the tray) came up.
    bool Started() const { return started_; }
    // What the server, the window manager and the tray said, for a failure's message.
    std::string Logs() const;
    const std::string& Display() const { return display_; }

    // The shown windows a search (xdotool search --onlyvisible with Search) finds, as that search
    // gives them, once one finds any within TimeoutMs; empty when none does. A search comes back
    // empty now and then (the window manager re-parents a new window, or a window goes while the
    // search walks the tree): it is tried again.
    static std::vector<std::string> ShownWindows(const std::vector<std::string>& Search, int TimeoutMs = 30000);
    // The first shown window whose name is exactly Name, within 30 s; empty when none shows.
    static std::string WindowNamed(const std::string& Name);
    // Whether one search finds a shown window named exactly Name. Only a true answer tells: to see
    // that a window went, ask Viewable about the window found before.
    static bool Shown(const std::string& Name);
    // Whether a window is mapped and all its ancestors are (false once it is hidden or gone).
    static bool Viewable(const std::string& Window);
    // The window of a program's icon (of the class Class) in the tray's panel, empty while none
    // is docked there.
    static std::string DockedIcon(const std::string& Class);
    // Presses Button Count times in the middle of Window, wherever the window is by then (a tray
    // moves its icons as others dock).
    static void ClickMiddle(const std::string& Window, const std::string& Button, int Count = 1);
    // "W H" of a window, as xdotool says; 0 0 when it cannot.
    static std::pair<int, int> Size(const std::string& Window);
    // "X Y" of a window's top left corner on the screen, as xdotool says.
    static std::string Position(const std::string& Window);
    // Whether a window has been drawn: one that is mapped but not drawn yet is all one colour.
    static bool Drawn(const std::string& Window);

private:
    std::string folder_;
    std::string display_;
    bool started_ = false;
    std::unique_ptr<TPeerProcess> xvfb_, openbox_, trayer_;
    std::unique_ptr<ScopedEnv> displayEnv_, platformEnv_, busEnv_;
};
