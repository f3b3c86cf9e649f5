// Files and folders, and the app's persistent data folder.
#pragma once

#include <string>
#include <vector>

namespace volley {

constexpr size_t kMaxContentFileBytes = 16u << 20;

class Files {
 public:
  // --data-dir, else $XDG_DATA_HOME/volley, else ~/.local/share/volley.
  static const std::string& PersistentDataPath();
  static void SetPersistentDataPath(const std::string& path);
  // The content folder the scene, templates and assets are read from.
  static const std::string& ContentPath();
  static void SetContentPath(const std::string& path);
  static std::string InContent(const std::string& relative);

  static std::string Combine(const std::string& a, const std::string& b);
  static std::string DirectoryName(const std::string& path);
  static bool DirectoryExists(const std::string& path);
  // On failure errno is the cause.
  static bool CreateDirectories(const std::string& path);
  static bool FileExists(const std::string& path);
  // A whole regular file, refused before it is read when larger than
  // `maxBytes`. On failure `error` says why ("is not a regular file",
  // "cannot be opened: Permission denied") and errno is the cause.
  static bool ReadText(const std::string& path, std::string& out, std::string* error = nullptr,
                       size_t maxBytes = kMaxContentFileBytes);
  // ReadText that also takes a pipe (`--input <(...)`), read to its end.
  static bool ReadTextOrPipe(const std::string& path, std::string& out, std::string* error = nullptr,
                             size_t maxBytes = kMaxContentFileBytes);
  static bool ReadBytes(const std::string& path, std::vector<unsigned char>& out, std::string* error = nullptr,
                        size_t maxBytes = kMaxContentFileBytes);
  // Replaces the file; with `atomic` it writes a temporary file, flushes it
  // to disk and renames it over the old one, so a crash leaves one or the other.
  static bool WriteBytes(const std::string& path, const void* data, size_t size, bool atomic,
                         std::string* error = nullptr);
  static bool WriteText(const std::string& path, const std::string& text, bool atomic, std::string* error = nullptr);
  // Adds `text` at the end of a regular file, made when missing. Anything
  // else is refused ("is not a regular file"), and a pipe never blocks.
  static bool AppendText(const std::string& path, const std::string& text, std::string* error = nullptr);
  // Whether an atomic write to `path` can be made: what stands there (past
  // links) is a regular file or nothing, and its folder can be written in.
  // Told before a long run, not after it.
  static bool CanReplace(const std::string& path, std::string* error = nullptr);
  static bool Delete(const std::string& path);
  static bool Rename(const std::string& from, const std::string& to);
  // Opens /dev/null on whichever of descriptors 0-2 is closed, so that no
  // file the game opens later becomes its stdout or stderr. Called first
  // thing in main.
  static void OpenMissingStandardStreams();
};

}  // namespace volley
