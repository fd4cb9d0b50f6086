#pragma once
// The control groups the manager keeps its services' processes in, one group per service, so
// that everything a service started is found and ended with it: also what left its session,
// cleared its environment or lost its parent, and also after the manager itself was killed and
// started again. The manager mounts a cgroup hierarchy for itself alone (a detached mount that
// nobody else sees and that goes with the manager): cgroup2, or a cgroup1 hierarchy named
// "tikkora". Its groups are tikkora/<instance>/<service> below the hierarchy's root: <instance>
// is made from the run-time folder, so that managers on other state folders keep apart and a
// manager started after one that died finds its groups again.

#include <string>
#include <sys/types.h>
#include <vector>

// How the manager finds a service's processes: by a control group, or (where none can be had)
// by the service's session, process tree and name (ServiceProcessTree.h).
enum TProcessTracking { ptAuto, ptCgroup2, ptCgroup1, ptSession };

// The word for a kind of tracking, as the manager's option and its run-time file give it: "auto",
// "cgroup2", "cgroup1" or "session".
const char* TrackingName(TProcessTracking Tracking);
// The kind Name gives; false when it names none.
bool ReadTrackingName(const std::string& Name, TProcessTracking& Tracking);

class TServiceGroups {
public:
    TServiceGroups() = default;
    ~TServiceGroups();
    TServiceGroups(const TServiceGroups&) = delete;
    TServiceGroups& operator=(const TServiceGroups&) = delete;

    // Mounts the hierarchy and makes the manager's folder in it: ptAuto tries cgroup2, then
    // cgroup1. False, with the reason, when that cannot be done (no right to mount, no such
    // hierarchy); the manager then tracks by session (Tracking() says ptSession).
    bool Open(TProcessTracking Wanted, std::string& Error);
    TProcessTracking Tracking() const { return tracking_; }
    bool InUse() const { return instance_ >= 0; }

    // The name of a service's group: its folded name (upper case, so that it never meets the
    // kernel's own files), or "~" and a hash where that cannot be a folder's name.
    static std::string GroupName(const std::string& ServiceName);
    // Makes the group when missing and opens its process list for writing: a process joins the
    // group by writing "0" to it. -1, with errno, when that fails.
    int OpenJoin(const std::string& Group);
    // The live processes in the group, also in groups a service running as root made below it.
    std::vector<pid_t> Members(const std::string& Group) const;
    // Sends Signal to every member, the group frozen meanwhile where the kernel can freeze it (so
    // that none starts another that is missed); SIGKILL by the kernel's own kill of the group where
    // it has one. The processes that were in it.
    std::vector<pid_t> Signal(const std::string& Group, int Signal);
    // Removes the group, with the groups below it, if it is empty.
    void Remove(const std::string& Group);
    // The groups there are, by name.
    std::vector<std::string> Groups() const;
    // Removes the empty groups, the manager's folder and, when no other manager uses it,
    // "tikkora"; then lets the hierarchy go.
    void Close();

private:
    // Writes one of the group's control files; false when it cannot.
    bool WriteControl(const std::string& Group, const char* File, const char* Text) const;
    // Waits a little for the kernel to report the group frozen.
    void AwaitFrozen(const std::string& Group) const;

    TProcessTracking tracking_ = ptSession;
    int mount_ = -1;    // the hierarchy's root
    int instance_ = -1; // tikkora/<instance>
    std::string instanceName_;
};
