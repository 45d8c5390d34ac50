// The desktop application registered to edit or open each of the file types
// the theme application works with, handed to it as one system property per
// extension ("tavik.themes.app." and the extension).
#pragma once

#include <stdint.h>

#include "launcher/util/string_buffer.h"
#include "launcher/util/vector.h"

struct FileTypeApp {
  const char* extension;     // with its dot, as the registry names it
  const char* verbs[2];      // tried in order; NULL ends the list
  const char* optionFormat;  // the option for the command found
};

constexpr int32_t FILE_TYPE_COUNT = 19;

// The rows in the order their options go to the virtual machine.
const FileTypeApp* FileType_GetTable(void);

// The command line registered for the extension and verb ("edit" selects the
// edit command, anything else the open command), cleaned of its "%1"
// argument and outer quotes, with the first "%SystemRoot%" expanded; NULL
// when there is none. The text lives in lookup until its next use.
const char* Launcher_FindFileTypeApp(const char* extension, StringBuffer* lookup, const char* verb);

// Formats one option for each row that has a command into that row's own
// buffer (FILE_TYPE_COUNT of them) and appends it to the option list.
void Launcher_AddFileTypeOptions(Vector* options, StringBuffer* optionBuffers, StringBuffer* lookup);
