#pragma once
// Writing or moving a file whole, so that readers see either the old contents or the new, never a part.

#include <string>

// Data goes to a new file made exclusively in the same folder, which is then renamed over
// FileName. A symbolic link at FileName is replaced, never written through. A new file gets the
// mode 0644, an existing regular file keeps its mode. False, with the
// file unchanged and errno saying why, when anything fails.
bool WriteWholeFile(const std::string& FileName, const std::string& Data);

// Replaces FileName with Data and keeps the file it replaces as BackupName, so that at every
// moment FileName is either the old file or the new one, whole, and BackupName either its old
// contents or a byte-for-byte copy of the old FileName. The new data and the copy are written and
// flushed to files of their own in the folder first, then renamed into place (the backup first).
// Without a FileName there is nothing to keep: BackupName stays as it is. A FileName that is
// there but no regular file (a folder, a named pipe, a device) is left alone: false, with
// ErrorText "not a regular file". False, with ErrorText the system's reason, when anything
// fails; a failure before the renames (no right to write, a full disk) leaves both files as they
// were.
bool ReplaceFileKeepingBackup(const std::string& FileName, const std::string& BackupName, const std::string& Data,
                              std::string& ErrorText);

// Moves the file From onto To, replacing what is there, as a rename does (a symbolic link at To
// is replaced, never written through). When the two lie on different file systems, From is
// copied to a new file beside To, with From's mode, flushed and renamed over To, so that To is
// the old file or the new one, whole, at every moment; then From is removed. False, with errno
// saying why, when the move fails: To is then as it was, From stays, and no copy is left.
bool MoveFileReplacing(const std::string& From, const std::string& To);
