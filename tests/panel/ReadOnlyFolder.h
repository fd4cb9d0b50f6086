#pragma once
// A folder nobody may write to, also for a test that runs as root: the folder loses its write
// rights, and the calling thread its power to override file rights (CAP_DAC_OVERRIDE and
// CAP_FOWNER leave its effective set), both until the object goes. Capabilities belong to
// a thread, so other threads of the test keep theirs.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string Folder) : folder_(std::move(Folder))
    {
        chmod(folder_.c_str(), 0555);
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_FOWNER})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        syscall(SYS_capset, &header_, reduced);
    }
    ~ReadOnlyFolder()
    {
        syscall(SYS_capset, &header_, saved_);
        chmod(folder_.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string folder_;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};
