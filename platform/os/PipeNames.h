#pragma once
// Where a named pipe "\\SERVER\pipe\NAME" lives here: a Unix-domain stream socket in the
// run-time folder's pipe/ subfolder. Only this machine's pipes can be reached (a remote pipe
// would need SMB).

#include <string>

// The folder of the pipes' sockets: RuntimeDir()/pipe.
std::string PipeFolder();

// True for the names of this machine: "", "." and its host name (in any case).
bool IsLocalPipeServer(const std::string& ServerName);

// The socket path of the pipe NAME. The name is kept as one file name of the folder: "%" and "/"
// are written as "%25" and "%2F"; an empty name, "." and "..", a name with a zero byte and one
// whose path would not fit a socket address give false.
bool PipeSocketPath(const std::string& PipeName, std::string& Path);
