/*
 * Maps pipe server names and pipe names to Unix socket paths in the run-time folder's pipe
 * subfolder.
 */
#include "PipeNames.h"

#include <climits>
#include <sys/un.h>
#include <unistd.h>

#include "base/Paths.h"
#include "rtl/Strings.h"

std::string PipeFolder() { return RuntimeDir() + "/pipe"; }

bool IsLocalPipeServer(const std::string& ServerName)
{
    if (ServerName.empty() || ServerName == ".")
        return true;
    char host[HOST_NAME_MAX + 1] = {};
    // One byte of the buffer is held back so the name stays terminated. If gethostname fails,
    // every name other than "" and "." counts as remote.
    return gethostname(host, sizeof host - 1) == 0 && SameText(ServerName, host);
}

bool PipeSocketPath(const std::string& PipeName, std::string& Path)
{
    if (PipeName.empty() || PipeName == "." || PipeName == ".." || PipeName.find('\0') != std::string::npos)
        return false;
    std::string file;
    // For example, "a/b%c" becomes "a%2Fb%25c", so each name stays one file and distinct names
    // stay distinct.
    for (const char c : PipeName) {
        if (c == '%')
            file += "%25";
        else if (c == '/')
            file += "%2F";
        else
            file += c;
    }
    const std::string path = PipeFolder() + "/" + file;
    // Room for "%new" and "%bsy", the names under which a server makes its sockets before they
    // take the pipe's place.
    if (path.size() + 4 >= sizeof(sockaddr_un{}.sun_path))
        return false;
    Path = path;
    return true;
}
