#include "XSession.h"

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Command.h"

bool Eventually(const std::function<bool()>& Condition, int TimeoutMs)
{
    for (int waited = 0; waited < TimeoutMs; waited += 20) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Condition();
}

TXSession::TXSession(const std::string& Folder, bool WithTray, const std::string& Screen) : folder_(Folder)
{
    xvfb_ = std::make_unique<TPeerProcess>(
        // -noreset: a server that resets when its last client goes refuses the next for a moment.
        // -r: no key repeats. A key xdotool sends is held until it sends the release, which a loaded
        // machine may delay past the repeat delay: the server then repeats it into whatever window
        // has the focus by then (a Return that opened a dialog goes on to press its OK button).
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-r", "-screen",
                                 "0", Screen},
        std::vector<std::string>{}, Folder + "/xvfb.log");
    // Xvfb writes the number of the display it took as a line of its own.
    const bool numbered = Eventually([&] {
        std::istringstream log(ReadFile(xvfb_->LogPath()));
        for (std::string line; std::getline(log, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                display_ = ":" + line;
        return !display_.empty();
    });
    if (!numbered)
        return;
    displayEnv_ = std::make_unique<ScopedEnv>("DISPLAY", display_.c_str());
    // The number comes before the server takes connections; a client started at once may fail.
    if (!Eventually([] { return RunCommand({"xprop", "-root", "-len", "0", "_NET_SUPPORTING_WM_CHECK"}).ExitCode == 0; }))
        return;
    platformEnv_ = std::make_unique<ScopedEnv>("QT_QPA_PLATFORM", "xcb");
    busEnv_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The window manager owns the screen early in its start-up, but a window mapped before the
    // end of it is never managed (and never shown): it counts as started once it has run its
    // start-up command. Its cache (a log, sessions) stays in the folder.
    const std::string ready = Folder + "/openbox-started";
    openbox_ = std::make_unique<TPeerProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--startup", "/usr/bin/touch '" + ready + "'"},
        std::vector<std::string>{"XDG_CACHE_HOME=" + Folder + "/cache"}, Folder + "/openbox.log");
    started_ = Eventually([&] { return access(ready.c_str(), F_OK) == 0; });
    if (!started_ || !WithTray)
        return;
    trayer_ = std::make_unique<TPeerProcess>(
        std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", "24", "--SetDockType", "true"},
        std::vector<std::string>{}, Folder + "/trayer.log");
    // Its panel shows only once an icon docks.
    started_ = Eventually([] { return !RunCommand({"xdotool", "search", "--name", "^panel$"}).Out.empty(); });
}

TXSession::~TXSession()
{
    trayer_.reset();
    openbox_.reset();
    xvfb_.reset();
}

std::string TXSession::Logs() const
{
    std::string logs = "display " + display_;
    for (const char* name : {"xvfb", "openbox", "trayer"})
        logs += std::string("\n") + name + ": " + ReadFile(folder_ + "/" + name + ".log");
    return logs + "\nwindows: " + RunCommand({"xwininfo", "-root", "-tree"}).Out;
}

std::vector<std::string> TXSession::ShownWindows(const std::vector<std::string>& Search, int TimeoutMs)
{
    std::vector<std::string> command = {"xdotool", "search", "--onlyvisible"};
    command.insert(command.end(), Search.begin(), Search.end());
    std::vector<std::string> windows;
    Eventually(
        [&] {
            // A search that met an X error ends with one, whatever it printed before.
            windows.clear();
            const TCommandResult found = RunCommand(command);
            std::istringstream lines(found.Out);
            for (std::string line; found.ExitCode == 0 && std::getline(lines, line);)
                windows.push_back(line);
            return !windows.empty();
        },
        TimeoutMs);
    return windows;
}

std::string TXSession::WindowNamed(const std::string& Name)
{
    const std::vector<std::string> windows = ShownWindows({"--name", "^" + Name + "$"});
    return windows.empty() ? "" : windows.front();
}

bool TXSession::Shown(const std::string& Name)
{
    return !ShownWindows({"--name", "^" + Name + "$"}, 0).empty();
}

bool TXSession::Viewable(const std::string& Window)
{
    return RunCommand({"xwininfo", "-id", Window}).Out.find("Map State: IsViewable") != std::string::npos;
}

std::string ProcessState(pid_t Pid)
{
    const std::string proc = "/proc/" + std::to_string(Pid);
    return RunCommand({"ps", "-o", "pid,stat,wchan:32,args", "-p", std::to_string(Pid)}).Out + ReadFile(proc + "/stack");
}

std::string TXSession::DockedIcon(const std::string& Class)
{
    // Below the line of trayer's panel, one like:
    //   0x600006 "ui-forms-probe": ("ui-forms-probe" "ui-forms-probe")  22x22+0+0  +777+1
    const std::string tree = RunCommand({"xwininfo", "-root", "-tree"}).Out;
    const size_t panel = tree.find("\"panel\": (\"panel\" \"trayer\")");
    if (panel == std::string::npos)
        return "";
    const std::regex icon("(0x[0-9a-f]+) [^\n]*\"" + Class + "\"\\)\\s+\\d+x\\d+");
    std::smatch found;
    const std::string below = tree.substr(panel);
    return std::regex_search(below, found, icon) ? found[1].str() : "";
}

void TXSession::ClickMiddle(const std::string& Window, const std::string& Button, int Count)
{
    const auto [width, height] = Size(Window);
    RunCommand({"xdotool", "mousemove", "--window", Window, std::to_string(width / 2), std::to_string(height / 2),
                "click", "--repeat", std::to_string(Count), "--delay", "80", Button});
}

std::pair<int, int> TXSession::Size(const std::string& Window)
{
    static const std::regex geometry(R"(Geometry: (\d+)x(\d+))");
    std::smatch found;
    const std::string out = RunCommand({"xdotool", "getwindowgeometry", Window}).Out;
    if (!std::regex_search(out, found, geometry))
        return {0, 0};
    return {std::stoi(found[1]), std::stoi(found[2])};
}

std::string TXSession::Position(const std::string& Window)
{
    // "Position: 100,120 (screen: 0)"
    const std::string out = RunCommand({"xdotool", "getwindowgeometry", Window}).Out;
    const size_t at = out.find("Position: ");
    if (at == std::string::npos)
        return "";
    const std::string position = out.substr(at + 10, out.find(' ', at + 10) - at - 10);
    return position.substr(0, position.find(',')) + " " + position.substr(position.find(',') + 1);
}

bool TXSession::Drawn(const std::string& Window)
{
    const TCommandResult colours = RunCommand({"import", "-window", Window, "-format", "%k", "info:"});
    return colours.ExitCode == 0 && std::atoi(colours.Out.c_str()) > 16;
}
