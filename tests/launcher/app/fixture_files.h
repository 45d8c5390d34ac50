// Small helpers that lay out folders, files and registry files for the
// launcher's tests.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "tests/port/temp_dir.h"

// Every "@/" in text stands for root and "/" ("@=" stays a registry default value).
inline std::string ExpandAt(const std::string& text, const std::string& root) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size() && text[i + 1] == '/') {
      out += root;
    } else {
      out += text[i];
    }
  }
  return out;
}

// mkdir -p of a path below root (or absolute).
inline void MakeDirs(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
  }
}

inline std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Writes a file at a path below dir's folder, making the folders on the way.
inline std::string WriteFileAt(const TempDir& dir, const std::string& relative, const std::string& bytes) {
  MakeDirs(DirOf(dir.Path(relative)));
  return dir.Write(relative, bytes);
}

// Points the registry stand-in at a file of the given text ("@/" the folder).
inline void UseRegistry(const TempDir& dir, const std::string& text) {
  std::string file = dir.Write("registry.reg", "Windows Registry Editor Version 5.00\n" + ExpandAt(text, dir.path()));
  setenv("VANTREL_REGISTRY", file.c_str(), 1);
}

#define JRE_KEY "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment"
#define JDK_KEY "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit"
#define CLASSES_KEY "[HKEY_CLASSES_ROOT\\"
