// A stand-in for pppd, named pppd, for the dial-up tests: called as the remote-access library
// calls pppd ("file PEER file /dev/fd/3 linkname NAME updetach"), it appends what it was given
// (arguments, environment, the options read from descriptor 3) to PEER.calls and does what the
// first line of PEER says:
//   up IFACE   the link comes up: a daemon keeps TIKKORA_PPP_RUN/ppp-NAME.pid ("pid\nIFACE\n")
//              until SIGTERM, and this process ends with 0 (as "updetach" does)
//   fail N     ends with N, as pppd's exit status
//   hang       never comes up

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string pidFile;

void Remove(int)
{
    unlink(pidFile.c_str());
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    std::string peer, name;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "file" && peer.empty())
            peer = argv[i + 1];
        if (std::string(argv[i]) == "linkname")
            name = argv[i + 1];
    }
    std::ostringstream options;
    options << std::ifstream("/dev/fd/3").rdbuf();
    {
        std::ofstream calls(peer + ".calls", std::ios::app);
        calls << "ARGS:";
        for (int i = 0; i < argc; ++i)
            calls << " " << argv[i];
        calls << "\nENV:";
        for (char** e = environ; *e; ++e)
            calls << " " << *e;
        calls << "\nOPTIONS: " << options.str() << "\n";
    }
    std::string what, argument;
    std::ifstream(peer) >> what >> argument;
    if (what == "fail")
        return std::atoi(argument.c_str());
    if (what == "hang")
        for (;;)
            pause();

    pidFile = std::string(std::getenv("TIKKORA_PPP_RUN")) + "/ppp-" + name + ".pid";
    int ready[2];
    if (pipe(ready) != 0)
        return 1;
    if (fork() == 0) {
        setsid();
        signal(SIGTERM, Remove);
        std::ofstream(pidFile) << getpid() << "\n" << argument << "\n";
        close(ready[1]);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte;
    (void)!read(ready[0], &byte, 1); // the daemon closed its end: the pid file is written
    return 0;
}
