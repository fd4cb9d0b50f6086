/*
 * Moves the process, once, into new network and mount namespaces and sets them up: a private /run,
 * a resolver file bound over /etc/resolv.conf, and loopback brought up with a default route and
 * ExtraLoopbackAddress.
 */
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>

namespace {

bool Run(const std::string& Command, std::string& Why)
{
    if (std::system(Command.c_str()) == 0)
        return true;
    Why = "failed: " + Command;
    return false;
}

} // namespace

bool EnterPrivateNetwork(std::string& Why)
{
    static bool entered = false;
    if (entered)
        return true;
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        Why = std::string("cannot make private namespaces: ") + std::strerror(errno);
        return false;
    }
    entered = true;
    // Making every mount private first keeps the /run tmpfs and the resolver bind below from
    // reaching the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=755") != 0) {
        Why = std::string("cannot make a private /run: ") + std::strerror(errno);
        return false;
    }
    const char* const resolver = "/run/resolv.conf";
    // Written inside the new /run tmpfs, so the file bound over /etc/resolv.conf exists only in
    // this namespace.
    std::ofstream(resolver) << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    if (mount(resolver, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        Why = std::string("cannot replace the resolver configuration: ") + std::strerror(errno);
        return false;
    }
    // The && chain stops at the first failing command, whose text Run leaves in Why.
    return Run("ip link set lo up", Why) && Run("ip route add default dev lo src 127.0.0.1", Why) &&
           Run(std::string("ip addr add ") + ExtraLoopbackAddress + "/32 dev lo", Why);
}
