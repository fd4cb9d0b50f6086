#pragma once
// A named marker of the calling user, standing for Windows' named mutex when it serves only
// to tell whether a program already runs: an exclusive lock (flock) on a file named after the
// name in the user's folder for markers (Folder below). The kernel drops the lock when the holder
// ends, however it ends. The folder is the user's alone, reached through folders only root and the
// user can change (base/TrustedFolder.h), and the file is opened in it without following links and
// only when the user owns it, so another user can neither plant it, nor hold it, nor send it
// elsewhere.

#include <string>

class TNamedMarker {
public:
    explicit TNamedMarker(const std::string& Name);
    ~TNamedMarker();
    TNamedMarker(const TNamedMarker&) = delete;
    TNamedMarker& operator=(const TNamedMarker&) = delete;

    // The file could be opened (Windows: a handle was obtained).
    bool HandleObtained() const { return fd_ >= 0; }
    // Another holder had the marker first (Windows: ERROR_ALREADY_EXISTS).
    bool AlreadyExisted() const { return alreadyExisted_; }
    // Why no handle was obtained.
    const std::string& Error() const { return error_; }

    // The user's folder for markers, one place per user, found the same way however the program
    // was started and that no other user can make first: for root, "markers" in the machine's
    // run-time folder (RuntimeDir, a state folder); for another user, the first of
    // $XDG_RUNTIME_DIR/tikkora, /run/user/<uid>/tikkora (where the login made /run/user/<uid>)
    // and the user's store (UserStateDir) that is a folder of the user's that no one else may
    // enter, made 0700 when missing. A path that passes a link or a folder another user may change
    // (the user's XDG_RUNTIME_DIR that someone else kept after su) is passed by. Empty when none
    // will do.
    static std::string Folder();
    // The file name of Name: bytes other than letters, digits, "-", "_" and "." as %XX, at most
    // 200 bytes of it.
    static std::string FileNameOf(const std::string& Name);

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
    std::string error_;
};
