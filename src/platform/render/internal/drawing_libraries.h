// SDL2, EGL and OpenGL ES, opened when something is first drawn rather than
// at process start. A headless run (the tests, the simulation, the
// benchmarks, `--headless`) never draws, and loading these and the forty
// libraries they bring (sound, X11, Wayland, D-Bus) took longer than the
// rest of its start-up. Calls go through tables: `gl.Clear(...)` for
// `glClear`, `egl.Initialize` for `eglInitialize`, `sdl.PollEvent` for
// `SDL_PollEvent`. Private to the render module.
#pragma once

// No X11 in the EGL headers: the window comes from SDL. Namespaces do not
// shield against X11's macros (KeyPress, None, Success...), so this stays.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#ifndef MESA_EGL_NO_X11_HEADERS
#define MESA_EGL_NO_X11_HEADERS
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL.h>

namespace volley {

// Every function the platform layer calls, without its prefix.
#define VOLLEY_GL_FUNCTIONS(X) \
  X(ActiveTexture)             \
  X(AttachShader)              \
  X(BindBuffer)                \
  X(BindFramebuffer)           \
  X(BindRenderbuffer)          \
  X(BindTexture)               \
  X(BindVertexArray)           \
  X(BlendFunc)                 \
  X(BlendFuncSeparate)         \
  X(BlitFramebuffer)           \
  X(BufferData)                \
  X(CheckFramebufferStatus)    \
  X(Clear)                     \
  X(ClearColor)                \
  X(CompileShader)             \
  X(CreateProgram)             \
  X(CreateShader)              \
  X(CullFace)                  \
  X(DeleteBuffers)             \
  X(DeleteFramebuffers)        \
  X(DeleteProgram)             \
  X(DeleteRenderbuffers)       \
  X(DeleteShader)              \
  X(DeleteTextures)            \
  X(DeleteVertexArrays)        \
  X(DepthFunc)                 \
  X(DepthMask)                 \
  X(Disable)                   \
  X(DrawArrays)                \
  X(DrawBuffers)               \
  X(DrawElementsInstanced)     \
  X(Enable)                    \
  X(EnableVertexAttribArray)   \
  X(Finish)                    \
  X(FramebufferRenderbuffer)   \
  X(FramebufferTexture2D)      \
  X(FrontFace)                 \
  X(GenBuffers)                \
  X(GenFramebuffers)           \
  X(GenRenderbuffers)          \
  X(GenTextures)               \
  X(GenVertexArrays)           \
  X(GetError)                  \
  X(GetIntegerv)               \
  X(GetProgramInfoLog)         \
  X(GetProgramiv)              \
  X(GetShaderInfoLog)          \
  X(GetShaderiv)               \
  X(GetString)                 \
  X(GetUniformLocation)        \
  X(LinkProgram)               \
  X(PixelStorei)               \
  X(ReadPixels)                \
  X(RenderbufferStorage)       \
  X(ShaderSource)              \
  X(TexImage2D)                \
  X(TexParameteri)             \
  X(TexSubImage2D)             \
  X(Uniform1f)                 \
  X(Uniform1i)                 \
  X(Uniform2f)                 \
  X(Uniform3f)                 \
  X(UniformMatrix4fv)          \
  X(UseProgram)                \
  X(VertexAttribDivisor)       \
  X(VertexAttribPointer)       \
  X(Viewport)

#define VOLLEY_EGL_FUNCTIONS(X) \
  X(BindAPI)                    \
  X(ChooseConfig)               \
  X(CreateContext)              \
  X(DestroyContext)             \
  X(GetDisplay)                 \
  X(GetProcAddress)             \
  X(Initialize)                 \
  X(MakeCurrent)                \
  X(Terminate)

#define VOLLEY_SDL_FUNCTIONS(X)   \
  X(CreateWindow)                 \
  X(Delay)                        \
  X(DestroyWindow)                \
  X(GL_CreateContext)             \
  X(GL_DeleteContext)             \
  X(GL_GetDrawableSize)           \
  X(GL_SetAttribute)              \
  X(GL_SetSwapInterval)           \
  X(GL_SwapWindow)                \
  X(GameControllerClose)          \
  X(GameControllerFromInstanceID) \
  X(GameControllerOpen)           \
  X(GameControllerRumble)         \
  X(GetCurrentVideoDriver)        \
  X(GetDisplayUsableBounds)       \
  X(GetError)                     \
  X(GetPerformanceCounter)        \
  X(GetPerformanceFrequency)      \
  X(GetWindowFlags)               \
  X(GetWindowSize)                \
  X(Init)                         \
  X(IsGameController)             \
  X(JoystickGetDeviceInstanceID)  \
  X(NumJoysticks)                 \
  X(PollEvent)                    \
  X(Quit)                         \
  X(SetHint)                      \
  X(SetWindowFullscreen)          \
  X(WasInit)

// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is the member declared
#define VOLLEY_DRAWING_MEMBER(prefix, name) decltype(&::prefix##name) name = nullptr;
#define VOLLEY_GL_MEMBER(name) VOLLEY_DRAWING_MEMBER(gl, name)
#define VOLLEY_EGL_MEMBER(name) VOLLEY_DRAWING_MEMBER(egl, name)
#define VOLLEY_SDL_MEMBER(name) VOLLEY_DRAWING_MEMBER(SDL_, name)

struct GlFunctions {
  VOLLEY_GL_FUNCTIONS(VOLLEY_GL_MEMBER)
};
struct EglFunctions {
  VOLLEY_EGL_FUNCTIONS(VOLLEY_EGL_MEMBER)
};
struct SdlFunctions {
  VOLLEY_SDL_FUNCTIONS(VOLLEY_SDL_MEMBER)
};

// Filled by OpenDrawingLibraries; null until then.
extern GlFunctions gl;
extern EglFunctions egl;
extern SdlFunctions sdl;

namespace drawing_libraries {
// Opens the three libraries and finds every function, once; later calls
// return at once. Throws std::runtime_error naming the library or the
// function that is missing.
void Open();
bool IsOpen();
}  // namespace drawing_libraries

}  // namespace volley
