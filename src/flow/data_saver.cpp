/*
 * Maps a record name to a text file and moves the text between that file and the header's
 * templates, which do the JSON conversion. Loading and deleting treat a missing folder or file as
 * plain absence and log nothing.
 */
#include "flow/data_saver.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/log.h"

namespace volley {

std::string DataSaver::FilePath(const std::string& dataFileName) {
  return Files::Combine(Files::Combine(Files::PersistentDataPath(), "data"), dataFileName + ".txt");
}

// Creates the folder on demand. A folder that cannot be made throws, while a failed write only
// logs a warning.
void DataSaver::SaveText(const std::string& asciiJson, const std::string& dataFileName) {
  std::string path = FilePath(dataFileName);
  std::string dir = Files::DirectoryName(path);
  if (!Files::DirectoryExists(dir) && !Files::CreateDirectories(dir))
    throw std::runtime_error("cannot create the data folder '" + dir + "': " + std::strerror(errno));
  std::string error;
  if (!Files::WriteText(path, asciiJson, true, &error)) Log::Warning("Error: " + error);
}

std::optional<std::string> DataSaver::LoadText(const std::string& dataFileName) {
  std::string path = FilePath(dataFileName);
  if (!Files::DirectoryExists(Files::DirectoryName(path)) || !Files::FileExists(path)) return std::nullopt;
  std::string bytes;
  // Cleared first, so a nonzero value after a failed read does not stem from an earlier call; zero
  // selects the plain message.
  errno = 0;
  if (!Files::ReadText(path, bytes)) {
    std::string shown = path;
    for (char& c : shown)
      if (c == '/') c = '\\';
    Log::Warning("Failed To Load Data from: " + shown);
    Log::Warning(std::string("Error: ") + (errno ? std::strerror(errno) : "the file could not be read"));
    return std::nullopt;
  }
  // ASCII decoding: a byte outside 7 bits cannot be a character of the text.
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  return bytes;
}

// True only when the file existed and was removed.
bool DataSaver::deleteData(const std::string& dataFileName) {
  std::string path = FilePath(dataFileName);
  if (!Files::DirectoryExists(Files::DirectoryName(path)) || !Files::FileExists(path)) return false;
  errno = 0;
  if (!Files::Delete(path)) {
    Log::Warning(std::string("Failed To Delete Data: ") +
                 (errno ? std::strerror(errno) : "the file could not be deleted"));
    return false;
  }
  return true;
}

}  // namespace volley
