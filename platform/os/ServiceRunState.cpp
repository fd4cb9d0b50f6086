/*
 * Keeps the manager's run state as a small text file. SaveRunState writes a complete new copy
 * beside the file and renames it over the old one. LoadRunState reads the file back line by line,
 * and RemoveRunState deletes it.
 */
#include "ServiceRunState.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base/Paths.h"

namespace {

std::string RunStatePath() { return RuntimeDir() + "/scm.state"; }

constexpr const char* TrackingLine = "tracking ";

} // namespace

bool SaveRunState(const TRunState& State)
{
    // A line naming the tracking, then one line each: pid, start time, 1 for a simple service, then
    // the name (which holds no control character).
    std::string text = std::string(TrackingLine) + TrackingName(State.Tracking) + "\n";
    for (const TRunningService& service : State.Services)
        text += std::to_string(service.Pid) + " " + std::to_string(service.StartTime) + " " +
                (service.Simple ? "1" : "0") + " " + service.Name + "\n";
    // The rename replaces the file in one step, so a reader never sees half a file. The draft is
    // readable only by its owner (0600).
    const std::string path = RunStatePath();
    const std::string draft = path + ".new";
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written && std::rename(draft.c_str(), path.c_str()) == 0;
}

TRunState LoadRunState()
{
    TRunState state;
    std::ifstream file(RunStatePath());
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(TrackingLine, 0) == 0) {
            ReadTrackingName(line.substr(std::string(TrackingLine).size()), state.Tracking);
            continue;
        }
        std::istringstream fields(line);
        TRunningService service;
        int simple = 0;
        // A line looks like "1234 987654 1 Spooler". A line that does not begin with three numbers
        // and a single space is skipped.
        if (!(fields >> service.Pid >> service.StartTime >> simple) || fields.get() != ' ')
            continue;
        // The rest of the line is the name, spaces included.
        std::getline(fields, service.Name);
        service.Simple = simple == 1;
        // Pids 0 and 1 are dropped, as is a line with no name.
        if (service.Pid > 1 && !service.Name.empty())
            state.Services.push_back(service);
    }
    return state;
}

void RemoveRunState() { unlink(RunStatePath().c_str()); }
