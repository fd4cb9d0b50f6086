#include "ServiceRunState.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "base/Paths.h"

namespace {

std::string RunStatePath() { return RuntimeDir() + "/scm.state"; }

} // namespace

bool SaveRunState(const std::vector<TRunningService>& Services)
{
    // One line each: pid, start time, 1 for a simple service, then the name (which holds no control character).
    std::string text;
    for (const TRunningService& service : Services)
        text += std::to_string(service.Pid) + " " + std::to_string(service.StartTime) + " " +
                (service.Simple ? "1" : "0") + " " + service.Name + "\n";
    const std::string path = RunStatePath();
    const std::string draft = path + ".new";
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written && std::rename(draft.c_str(), path.c_str()) == 0;
}

std::vector<TRunningService> LoadRunState()
{
    std::vector<TRunningService> services;
    std::ifstream file(RunStatePath());
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        TRunningService service;
        int simple = 0;
        if (!(fields >> service.Pid >> service.StartTime >> simple) || fields.get() != ' ')
            continue;
        std::getline(fields, service.Name);
        service.Simple = simple == 1;
        if (service.Pid > 1 && !service.Name.empty())
            services.push_back(service);
    }
    return services;
}
