/*
 * Compiles the vertex shader, then the fragment shader, links them and looks up the uniforms,
 * deleting whatever GL objects exist at the point of failure before it throws.
 */
#include "platform/render/internal/gl_program.h"

#include <stdexcept>
#include <string>

#include "platform/render/internal/drawing_libraries.h"

namespace volley {

namespace {
std::string ShaderLog(GLuint s) {
  // Zeroed, so a shader without a log gives an empty string; a longer log is cut to fit with its
  // terminator.
  char log[1024] = {};
  gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
  return log;
}

GLuint Compile(GLenum kind, const char* src, const char* what) {
  GLuint s = gl.CreateShader(kind);
  gl.ShaderSource(s, 1, &src, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  std::string log = ShaderLog(s);
  gl.DeleteShader(s);
  throw std::runtime_error(std::string("the ") + what + (kind == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                           " shader does not compile: " + log);
}
}  // namespace

GlProgram BuildProgram(const char* what, const char* vertex, const char* fragment,
                       std::initializer_list<const char*> uniforms) {
  GLuint v = Compile(GL_VERTEX_SHADER, vertex, what);
  GLuint f = 0;
  try {
    // Caught only to delete the vertex shader, which nothing else holds yet.
    f = Compile(GL_FRAGMENT_SHADER, fragment, what);
  } catch (...) {
    gl.DeleteShader(v);
    throw;
  }
  GlProgram p;
  p.id = gl.CreateProgram();
  gl.AttachShader(p.id, v);
  gl.AttachShader(p.id, f);
  gl.LinkProgram(p.id);
  // An attached shader is only marked here; GL frees it together with the program, so both the
  // good and the failed path are covered.
  gl.DeleteShader(v);
  gl.DeleteShader(f);
  GLint ok = 0;
  gl.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
    gl.DeleteProgram(p.id);
    throw std::runtime_error(std::string("the ") + what + " shaders do not link: " + log);
  }
  for (const char* name : uniforms) p.uniforms.push_back(gl.GetUniformLocation(p.id, name));
  return p;
}

}  // namespace volley
