#include "ErrorLine.h"

#include <cerrno>
#include <syslog.h>
#include <unistd.h>

void WriteErrorLine(const std::string& Text)
{
    const std::string line = Text + "\n";
    // One write appends the whole line to a file opened for appending; a pipe takes it whole
    // up to PIPE_BUF. Only a short write (a full disk, a signal) leaves a rest to send.
    for (size_t sent = 0; sent < line.size();) {
        const ssize_t n = write(STDERR_FILENO, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void ReportError(const std::string& Source, const std::string& Text)
{
    syslog(LOG_ERR, "%s", Text.c_str());
    WriteErrorLine(Source + ": " + Text);
}
