#pragma once
// A second file system for a test of moves between two: the running test is run again, alone, in
// a child process inside a private mount namespace (unshare -m --propagation private), where a
// tmpfs of its own is mounted on a fresh folder of the state folder. Nothing is mounted in the
// machine's namespace, and the mount ends with the child. Needs root.
//
//     std::string other;
//     if (!InSecondFileSystem(other))
//         return; // the child ran the test: its failures are reported as this test's
//     ... files in other lie on another file system than the state folder ...

#include <string>

// True in the child, with Folder the tmpfs; false in the first run, once the child has ended.
bool InSecondFileSystem(std::string& Folder);
