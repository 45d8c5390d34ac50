// Path and file tests.
#pragma once

// The position just after the last "/" or "\"; with neither, just after a
// leading drive letter and colon; otherwise the start. NULL for NULL.
const char* Path_FileNamePart(const char* path);

// 1 when the system reports attributes for path (any file or directory).
int File_Exists(const char* path);
int File_IsFile(const char* path);
int File_IsDirectory(const char* path);
