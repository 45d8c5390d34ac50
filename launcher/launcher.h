// The launcher's main flow: choose a Java runtime, check the jars beside the
// program, prepare the virtual machine's options, start the machine inside
// this process and run the application's main class until it has ended.
#pragma once

#include <stdint.h>

#include "launcher/jre_list.h"
#include "launcher/util/string_buffer.h"
#include "launcher/util/vector.h"

// The process's exit status. Nothing in the product reads it; tests and
// scripts tell a failed start from a run.
constexpr int LAUNCHER_EXIT_OK = 0;
constexpr int LAUNCHER_EXIT_FAILED = 1;

int Launcher_Main(int argc, char** argv);

// "ERROR: <text>" on standard error, then the message box.
void Launcher_ShowError(const char* text);
void Launcher_ShowErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1 for a runtime beside the program or one of version 1.4 or later, which
// bring their own XML parser.
int JreEntry_HasBuiltinXml(const JreEntry* e);
// PATH gets the runtime's bin directory in front, when PATH is set.
void Launcher_PrependJreBinToPath(const JreEntry* e);

// The class path, install directory and fixed options, in that order. The
// two formatted ones live in the caller's buffers.
void Launcher_AddFixedOptions(Vector* options, StringBuffer* classPath, StringBuffer* installDir,
                              const char* programDir);
// Moves the arguments meant for the virtual machine ("-D...", "-X...", and
// the language and allow-empty flags) from args into the option list, in
// order; the arguments left keep their order. The new argument count.
int32_t Launcher_MoveVmArguments(Vector* options, int32_t count, char** args);
