// A temporary folder for one test, removed with everything in it.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// Makes a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and deletes it
// with its contents on destruction. An empty path means the folder could not be made, and then
// nothing is deleted. Copying is disabled because two owners would delete the same folder.
class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vantrel-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // FTW_DEPTH visits contents before their folder, as a folder must be empty to be removed.
    // FTW_PHYS keeps the walk from following symbolic links out of it.
    if (!path_.empty()) nftw(path_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to a file in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string file = Path(name);
    FILE* f = fopen(file.c_str(), "wb");
    if (f != nullptr) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return file;
  }

  static std::string Read(const std::string& file) {
    std::string bytes;
    FILE* f = fopen(file.c_str(), "rb");
    if (f == nullptr) return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
  }

 private:
  static int Remove(const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }
  std::string path_;
};
