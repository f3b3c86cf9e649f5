/*
 * Finds the content folder from the place of the running program. The executable's directory comes
 * from the process itself, a short list of folders is built from it, and the first one holding the
 * marker file wins, so an installed tree takes precedence over a build's source tree.
 */
#include "content_location.h"

#include <filesystem>
#include <system_error>

namespace volley {

namespace fs = std::filesystem;

std::vector<std::string> ContentLocation::Candidates(const std::string& exeDir, const std::string& fromBuild) {
  const fs::path dir(exeDir);
  // Folds ".." as text without asking the disk: /usr/bin gives /usr/share/volley/content.
  std::vector<std::string> out{(dir / ".." / "share" / "volley" / "content").lexically_normal().string()};
  std::error_code ec;
  // With an error_code, a failed lookup counts as "no" instead of throwing.
  if (!fromBuild.empty() && fs::is_regular_file(dir / "CMakeCache.txt", ec))
    out.push_back((dir / fromBuild).lexically_normal().string());
  return out;
}

std::string ContentLocation::Find(const std::string& exeDir, const std::string& fromBuild, std::string& error) {
  const auto candidates = Candidates(exeDir, fromBuild);
  std::string looked;
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(c) / "scenes.json", ec)) return c;
    looked += (looked.empty() ? "" : ", ") + c;
  }
  error = "no content folder (a folder with scenes.json) next to the executable in " + exeDir + "; looked in " +
          looked + "; give one with --content DIR";
  return "";
}

std::string ContentLocation::ExecutableDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return exe.parent_path().string();
}

}  // namespace volley
