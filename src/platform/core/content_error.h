// The error every content loader throws.
#pragma once

#include <stdexcept>

namespace volley {

// A load error whose message names the file, the place and what was expected.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace volley
