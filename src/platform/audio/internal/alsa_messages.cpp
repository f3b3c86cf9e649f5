#include "platform/audio/internal/alsa_messages.h"

#include <dlfcn.h>

namespace volley {

namespace {

// libasound's snd_lib_error_handler_t.
void Quiet(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/, const char* /*fmt*/, ...) {}

}  // namespace

void SilenceAlsaMessages() {
#ifndef __EMSCRIPTEN__
  // Kept open: SDL's own dlopen of the same file shares this handle, and the
  // handler must outlive it.
  static void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
  if (set) set(&Quiet);
#endif
}

}  // namespace volley
