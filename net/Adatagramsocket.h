#pragma once
// TADatagramSocket: UDP datagrams to one fixed destination, which may be the local
// broadcast address, and a bounded wait for a datagram in answer. The first Send fixes the
// destination and the binding until Close. Failures show only in the result 0, LastError
// and LastErrorText; one thread uses an instance.

#include <string>

#include "net/Asocketbase.h"

class TADatagramSocket : public TASocket {
public:
    explicit TADatagramSocket(TComponent* Owner);
    ~TADatagramSocket() override;

    std::string Host;
    std::string Address; // used instead of Host when not empty
    bool Broadcast = false; // send to 255.255.255.255
    TAHostLookupEvent OnHostLookup;
    // Timeout (the base's property) is the longest wait of Receive here, 5000 ms at first.

    const std::string& LastErrorText() const { return lastErrorText_; }

    // The bytes sent; 0 on failure.
    int Send(const void* Data, int Length);
    // One datagram of at most Size bytes: the bytes received; 0 when nothing came within
    // Timeout (an empty datagram gives 0 too) or on failure.
    int Receive(void* Buffer, int Size);
    // The next Send sets up a new socket.
    void Close();
    // Records the thread's last error and its text; fires no event.
    void DoError();

private:
    bool Setup();

    std::string lastErrorText_;
};
