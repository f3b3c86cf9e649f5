// Where the game's content folder is, found from the executable's own place.
#pragma once

#include <string>
#include <vector>

namespace volley {

class ContentLocation {
 public:
  // The folders looked in, in order, for an executable in `exeDir`:
  // ../share/volley/content (installed) and, from a build folder (one that
  // holds CMakeCache.txt), the source tree's content/ at `fromBuild`, a path
  // relative to the build folder.
  static std::vector<std::string> Candidates(const std::string& exeDir, const std::string& fromBuild);
  // The first candidate that holds scenes.json; empty, with `error` naming
  // every folder looked in, when none does.
  static std::string Find(const std::string& exeDir, const std::string& fromBuild, std::string& error);
  // The folder of the running executable (symbolic links resolved); empty
  // when it cannot be told.
  static std::string ExecutableDirectory();
};

}  // namespace volley
