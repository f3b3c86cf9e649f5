/*
 * Checks how BuildProgram turns shader sources into a GlProgram, with a small offscreen engine
 * supplying the GL context. The fixture ends a test early when there is no RenderServer. One test
 * builds a working pair and reads back its uniform locations, and the other feeds in refused pairs
 * and reads the text of the exception. Both use the shader sources at the top.
 */
#include "platform/render/internal/gl_program.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/render/render_server.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {
const char* kVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
out vec3 vPos;
void main() { vPos = aPos; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";
const char* kFs = R"(#version 300 es
precision mediump float;
in vec3 vPos;
uniform vec3 uTint;
out vec4 fragColor;
void main() { fragColor = vec4(uTint * vPos, 1.0); }
)";
// Compiles, but reads a varying the vertex stage never writes.
const char* kFsUnmatched = R"(#version 300 es
precision mediump float;
in vec3 vNowhere;
out vec4 fragColor;
void main() { fragColor = vec4(vNowhere, 1.0); }
)";
const char* kBroken = R"(#version 300 es
void main() { gl_Position = undefinedThing; }
)";

class GlProgramTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.offscreen = true;
    o.screenWidth = 16;
    o.screenHeight = 16;
    return o;
  }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(engine->GetServer<RenderServer>(), nullptr) << "offscreen drawing needs Mesa's EGL";
  }
};

TEST_F(GlProgramTest, UniformsAreFoundInTheOrderAskedAndMissingOnesAreMinusOne) {
  GlProgram p = BuildProgram("probe", kVs, kFs, {"uTint", "uNotThere", "uViewProj"});
  EXPECT_NE(p.id, 0u);
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(p.uniforms.size(), 3u);
  EXPECT_GE(p.uniforms[0], 0);
  // A missing uniform keeps its slot, so uViewProj stays at index 2, where the caller asked for
  // it.
  EXPECT_EQ(p.uniforms[1], -1);
  EXPECT_GE(p.uniforms[2], 0);
  EXPECT_NE(p.uniforms[0], p.uniforms[2]);
}

TEST_F(GlProgramTest, ARefusedShaderThrowsNamingTheProgramTheStageAndGlsLog) {
  struct Case {
    const char *vs, *fs, *want, *inLog;
  } cases[] = {
      {kBroken, kFs, "the probe vertex shader does not compile: ", "undefinedThing"},
      {kVs, kBroken, "the probe fragment shader does not compile: ", "undefinedThing"},
      {kVs, kFsUnmatched, "the probe shaders do not link: ", "vNowhere"},
  };
  for (const Case& c : cases) {
    try {
      BuildProgram("probe", c.vs, c.fs, {"uTint"});
      ADD_FAILURE() << c.want << "was not thrown";
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, so this means "begins
      // with".
      EXPECT_EQ(what.rfind(c.want, 0), 0u) << what;
      EXPECT_NE(what.find(c.inLog), std::string::npos) << what;
    }
  }
}
}  // namespace

}  // namespace volley
