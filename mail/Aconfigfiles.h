#pragma once
// Files as the remote-configuration components see them: DOS date-times, names from the network
// resolved inside a folder, folder listings by a Windows mask, backup generations, upload drafts.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

// DOS date-time (date in the high 16 bits, time in the low 16, local time, 2-second steps) of a
// local date-time; 0 outside 1980..2107. Years from 2044 on give negative numbers, as the wire shows them.
int32_t DateTimeToFileDate(TDateTime Value);
TDateTime FileDateToDateTime(int32_t FileDate);
// The last-write time of a file as a DOS date-time; -1 when it cannot be read.
int32_t FileAge(const std::string& Path);
// Sets the last-write time of a file; false when that fails or FileDate is no date.
bool FileSetDate(const std::string& Path, int32_t FileDate);

// Name (backslashes taken as slashes) inside Folder, symbolic links resolved; empty when it would
// lie outside: an empty Folder, an empty or absolute Name, a Name holding "..", or a path that
// leads out through a link. MayBeTheFolder accepts Folder itself (an empty Name).
std::string ContainedPath(const std::string& Folder, const std::string& Name, bool MayBeTheFolder = false);

// Whether Name matches a Windows mask ("*" any run, "?" one character, case ignored; "*.*" is "*").
bool MatchesMask(const std::string& Name, const std::string& Mask);

struct TFoundFile {
    std::string Name;
    bool Folder = false;
    bool Link = false; // a symbolic link, described as itself
    int64_t Size = 0;
    int32_t Time = 0; // DOS date-time
};
// The entries of Folder whose names match Mask, in the order the folder lists them, each as it is
// itself (a symbolic link not followed). Found is also true when the mask matches only the "."
// and ".." every folder has.
std::vector<TFoundFile> FindFiles(const std::string& Folder, const std::string& Mask, bool& Found);
// The entry at Path as FindFiles describes it, or, with FollowLink, what a link points to; false
// when there is nothing there.
bool DescribeEntry(const std::string& Path, bool FollowLink, TFoundFile& File);

// Before Path is replaced: keeps Level generations, Path's name up to its last "." (the whole
// name without one) followed by "00" and 1 .. Level, the oldest dropped. False when a step fails.
bool BackupFile(const std::string& Path, int Level);

// A new, empty file of this process alone in Folder, opened for writing; null when none can be made.
std::FILE* CreateDraftFile(const std::string& Folder, std::string& Path);
