/*
 * Fills the global tables gl, egl and sdl with function pointers, so a run that never calls Open
 * needs none of these libraries. Open does the work once under gLock, and IsOpen tells callers
 * such as RumbleControllers whether the tables may be used. Natively the pointers come from dlopen
 * and dlsym, and a missing library or function throws; in the browser they are the linked-in
 * functions, and egl is not filled.
 */
#include "platform/render/internal/drawing_libraries.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <mutex>
#include <stdexcept>
#include <string>

namespace volley {

GlFunctions gl;
EglFunctions egl;
SdlFunctions sdl;

namespace {

std::mutex gLock;
bool gOpen = false;

#ifndef __EMSCRIPTEN__

// Never closed: drivers keep threads and exit handlers of their own.
void* OpenLibrary(const char* file) {
  // RTLD_NOW resolves the library's undefined functions here, so a broken dependency fails in this
  // call rather than in the middle of drawing.
  void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("drawing needs ") + file + ", which could not be loaded (" +
                             (why ? why : "no reason given") + "); run with --headless");
  }
  return h;
}

template <class F>
void Find(void* library, const char* file, const std::string& name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name.c_str()));
  if (!out) throw std::runtime_error(std::string(file) + " has no " + name + "; run with --headless");
}

#endif

}  // namespace

namespace drawing_libraries {

#ifdef __EMSCRIPTEN__
// In the browser SDL2 is linked in and GL is WebGL 2; there is no EGL.
void Open() {
  std::lock_guard<std::mutex> hold(gLock);
  if (gOpen) return;
#define VOLLEY_LINK_GL(name) gl.name = &::gl##name;
#define VOLLEY_LINK_SDL(name) sdl.name = &::SDL_##name;
  VOLLEY_GL_FUNCTIONS(VOLLEY_LINK_GL)
  VOLLEY_SDL_FUNCTIONS(VOLLEY_LINK_SDL)
#undef VOLLEY_LINK_GL
#undef VOLLEY_LINK_SDL
  gOpen = true;
}
#else
void Open() {
  std::lock_guard<std::mutex> hold(gLock);
  if (gOpen) return;
  const char* glFile = "libGLESv2.so.2";
  const char* eglFile = "libEGL.so.1";
  const char* sdlFile = "libSDL2-2.0.so.0";
  void* glLib = OpenLibrary(glFile);
  void* eglLib = OpenLibrary(eglFile);
  void* sdlLib = OpenLibrary(sdlFile);
  // Find throws at the first missing name, so the lookups go into locals: after a throw the
  // globals are untouched, gOpen is still false and a later Open starts over.
  GlFunctions g;
  EglFunctions e;
  SdlFunctions s;
// An entry Clear would look up "glClear" and store it in g.Clear.
#define VOLLEY_FIND_GL(name) Find(glLib, glFile, "gl" #name, g.name);
#define VOLLEY_FIND_EGL(name) Find(eglLib, eglFile, "egl" #name, e.name);
#define VOLLEY_FIND_SDL(name) Find(sdlLib, sdlFile, "SDL_" #name, s.name);
  VOLLEY_GL_FUNCTIONS(VOLLEY_FIND_GL)
  VOLLEY_EGL_FUNCTIONS(VOLLEY_FIND_EGL)
  VOLLEY_SDL_FUNCTIONS(VOLLEY_FIND_SDL)
#undef VOLLEY_FIND_GL
#undef VOLLEY_FIND_EGL
#undef VOLLEY_FIND_SDL
  // All or nothing: a half-filled table would crash at its first null.
  gl = g;
  egl = e;
  sdl = s;
  gOpen = true;
}
#endif

bool IsOpen() {
  std::lock_guard<std::mutex> hold(gLock);
  return gOpen;
}

}  // namespace drawing_libraries

}  // namespace volley
