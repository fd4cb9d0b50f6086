#pragma once
// One end of a named pipe: a Unix-domain stream socket (os/PipeNames.h says where it lives).
// Waits can be cut short by stop events, as the sockets' waits are. The folder of the pipes
// belongs to the user who serves them and no one else may enter it (0700); each socket is 0600.

#include <string>
#include <sys/socket.h>
#include <sys/types.h>

#include "os/Socket.h"

enum class TPipeResult {
    Done,
    NotFound, // nobody serves the pipe
    Busy,     // the pipe exists but takes no connection now
    Denied,   // no right to reach it
    Broken,   // the other end is gone
    Closed,   // no open pipe
    Stopped,  // a stop event was set
    Failed,   // anything else
};

class TPipeSocket {
public:
    TPipeSocket() = default;
    ~TPipeSocket();
    TPipeSocket(const TPipeSocket&) = delete;
    TPipeSocket& operator=(const TPipeSocket&) = delete;

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Takes over an open connection, or gives its descriptor away (the caller closes it then).
    void Attach(int Fd);
    int Detach();
    void Close();
    // Ends the connection both ways; a wait on it returns at once.
    void Shutdown();

    // Serves the pipe at Path: makes the pipe folder when missing (and refuses one that another
    // user owns or others may enter), takes over a socket left by a server that is gone, and
    // listens. Busy when a live server holds the path.
    TPipeResult Listen(const std::string& Path, int Backlog = SOMAXCONN);
    // How many clients may wait to be taken: Backlog + 1 (the kernel lets one more in than the
    // number). A client that finds no room is told the pipe is busy.
    bool SetBacklog(int Backlog);
    // Stops serving: closes the socket and removes it from the folder.
    void StopListening();
    // Clients who come from now on find the pipe busy (at its path stands a socket that takes no
    // connection), while those waiting already can still be taken; Reveal serves the path again.
    bool Hide();
    bool Reveal();
    // Until a client waits to be taken, or a stop event is set.
    TPipeResult WaitForClient(TStopEvents Stops);
    // Takes a waiting client without waiting: Busy when none waits, Denied for one of another user
    // than this one or root (turned away; the folder keeps others out, but one may come in anyway).
    TPipeResult Accept(TPipeSocket& Client);

    TPipeResult Connect(const std::string& Path);

    // Up to Size bytes, waiting for them; Done with Received 0 when the other end closed.
    TPipeResult Receive(void* Buffer, int Size, int& Received, TStopEvents Stops);
    // All Length bytes (Sent tells how many went before a failure).
    TPipeResult Send(const void* Data, int Length, int& Sent);

    // The other end's user id, (uid_t)-1 when unknown.
    uid_t PeerUid() const;

private:
    // Connect's system error; 0 when connected.
    int ConnectError(const std::string& Path);

    int fd_ = -1;
    std::string listening_; // the path this socket serves
    bool hidden_ = false;   // a busy socket stands at that path, this one under listening_ + "%held"
};

// The user's name, or the number as text when the user database has none.
std::string UserNameOf(uid_t Uid);
