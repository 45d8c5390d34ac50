// The file names and separators the launcher uses, for the platform it runs
// on. The product's own names are the Windows ones; the Linux row stands
// beside them in one table so that the logic reads the same on both.
#pragma once

struct PlatformNames {
  char dirSeparator;     // joins the parts of a path
  char altDirSeparator;  // also taken as a separator and rewritten to dirSeparator; 0 for none
  char listSeparator;    // between the entries of a class path or of PATH
  const char* jreDirs[2];       // runtimes that ship beside the program, in this order
  const char* jvmLibraries[2];  // a runtime's JNI library inside its home, tried in this order
  const char* jdkRuntimeDir;    // the runtime inside a development kit's home
  const char* binDir;           // a runtime's programs and libraries for PATH
  const char* libDir;           // with extDir: where a runtime loads extension archives
  const char* extDir;
};

const PlatformNames* Platform_Names(void);
