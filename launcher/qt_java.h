// QuickTime for Java: its "QTJava.zip" is copied into the chosen runtime's
// extension folder, where the runtime loads it, unless a copy of the same
// size is there already. Every failure is silent.
#pragma once

#include <stdint.h>

#include "launcher/jre_list.h"
#include "launcher/util/string_buffer.h"

// The "QTSysDir" value of QuickTime's registry key, or NULL.
const char* Launcher_GetQuickTimeSysDir(StringBuffer* buffer);
// QuickTime's directory, outer quotes removed, followed by the archive name; or NULL.
const char* Launcher_GetQtJavaSourcePath(StringBuffer* buffer);
// The archive's place in the runtime's extension folder.
const char* Launcher_GetQtJavaTargetPath(StringBuffer* buffer, const JreEntry* entry);
// The file's size counted by reading it; 0 when it cannot be opened.
int32_t File_CountBytes(const char* path);
void Launcher_InstallQtJava(const JreEntry* entry);
