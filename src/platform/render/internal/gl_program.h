// Building the drawers' GL programs. One failure policy for all of them: a
// shader that does not compile or link throws, naming the program and GL's
// log, since nothing can be drawn without it. Internal to the module.
#pragma once

#include <initializer_list>
#include <vector>

namespace volley {

struct GlProgram {
  unsigned id = 0;
  // The locations of the uniforms asked for, in the order asked (-1 where
  // the program has none), looked up once at link time.
  std::vector<int> uniforms;
};

// Compiles and links `vertex` and `fragment` as the program called `what`;
// throws std::runtime_error, leaving no GL object behind, when GL refuses.
GlProgram BuildProgram(const char* what, const char* vertex, const char* fragment,
                       std::initializer_list<const char*> uniforms = {});

}  // namespace volley
