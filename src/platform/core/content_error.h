// The error every content loader throws.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

namespace volley {

// A load error whose message names the file, the place and what was expected.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `load`; running out of memory inside it becomes a ContentError
// naming `file`, so the player learns which file was too much.
template <class F>
auto NamingFileOnOutOfMemory(const std::string& file, F&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const std::bad_alloc&) {
    throw ContentError(file + ": out of memory while loading this file");
  }
}

}  // namespace volley
