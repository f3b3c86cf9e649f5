// The scene drawer and the program builder under it. Counting allocations: the counter below replaces the global
// operator new of this test program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "platform/render/internal/scene_drawer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/core/scene.h"
#include "platform/render/camera.h"
#include "platform/render/internal/gl_program.h"
#include "platform/render/light.h"
#include "platform/render/line_renderer.h"
#include "platform/render/render_server.h"
#include "platform/render/renderer.h"
#include "support/engine_fixture.h"

namespace volley {
namespace {
// Atomic because any thread may allocate. Its constant initial value is in place before static
// initialisers run, so an allocation made by one of them already finds a valid counter.
std::atomic<long> gNews{0};
}  // namespace
}  // namespace volley

// Relaxed order is enough: the counter orders no other memory, and the test compares two readings
// taken on its own thread. Memory that code takes straight from malloc is not counted.
void* operator new(std::size_t n) {
  volley::gNews.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like running out of memory here and throw, so a
  // request for zero bytes asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms too: std::stable_sort's buffer comes from them, and
// under AddressSanitizer their memory would otherwise meet this free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  volley::gNews.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Each form of new above takes its memory from malloc, so each form of delete must hand it to
// free. The sized forms ignore the size, which free does not need.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

class DrawerTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.offscreen = true;
    o.screenWidth = 90;
    o.screenHeight = 160;
    return o;
  }
  // Drawing and building programs both need a GL context, so without a render server the test
  // stops here and its body does not run.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(engine->GetServer<RenderServer>(), nullptr) << "offscreen drawing needs Mesa's EGL";
  }
};

// Every kind of batch and effect: opaque and blended meshes of several
// shapes, a patterned ground, a line and a trail.
TEST_F(DrawerTest, ASteadyFrameAllocatesNothing) {
  SceneObject* cam = Scene::CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->node()->SetPosition({0, 6, -8});
  cam->node()->LookAt({0, 0, 0});
  cam->AddComponent<Camera>();
  Scene::CreateObject("Sun")->AddComponent<Light>()->node()->SetRotation(Quaternion::Euler(55, -30, 0));
  Scene::CreateObject("Settings")->AddComponent<RenderSettings>();
  Material solid(Color{0.9f, 0.1f, 0.1f, 1}), glass(Color{0.2f, 0.4f, 0.9f, 0.5f});
  glass.transparent = true;
  const PrimitiveType kinds[3] = {PrimitiveType::Box, PrimitiveType::Sphere, PrimitiveType::Capsule};
  // With i % 3 choosing the shape and i % 2 the material, the twelve props cover all six pairs
  // twice: 0 is a solid box, 1 a glass sphere, 2 a solid capsule, 3 a glass box. They stand in
  // three rows of four, so prop 7 lands at x = 1.5, z = 1.
  for (int i = 0; i < 12; i++) {
    auto* r = Scene::CreateObject("Prop")->AddComponent<MeshRenderer>();
    r->mesh = kinds[i % 3];
    r->node()->SetPosition({static_cast<float>(i % 4) - 1.5f, 0.5f, static_cast<float>(i / 4)});
    r->SetSharedMaterial(i % 2 ? &glass : &solid);
  }
  Material field(Color{0.2f, 0.8f, 0.3f, 1});
  field.pattern = Pattern::Field;
  auto* ground = Scene::CreateObject("Ground")->AddComponent<MeshRenderer>();
  ground->mesh = PrimitiveType::Plane;
  ground->SetSharedMaterial(&field);
  auto* line = Scene::CreateObject("Line")->AddComponent<LineRenderer>();
  line->positions = {{-2, 1, 0}, {0, 2, 1}, {2, 1, 0}};
  auto* trail = Scene::CreateObject("Trail")->AddComponent<TrailRenderer>();
  trail->time = 10;
  // A trail needs movement over several frames to have something to draw, so it moves one unit
  // along x between frames. These frames allocate too, and therefore run before the counter is
  // read.
  for (int i = 0; i < 4; i++) {
    trail->node()->SetPosition({static_cast<float>(i), 1, 2});
    engine->RunHeadlessFrame();
  }
  SceneDrawer drawer;
  // The first draw may allocate while it builds what later frames reuse. Only the second, with the
  // same scene and size, is held to zero.
  DrawStats first = drawer.Draw(90, 160);
  long before = gNews.load();
  DrawStats again = drawer.Draw(90, 160);
  EXPECT_EQ(gNews.load() - before, 0);
  // Guards against a second draw that avoids allocating by drawing less.
  EXPECT_EQ(again.drawCalls, first.drawCalls);
  // Twelve props and the ground make 13; the line and the trail are not counted as instances.
  EXPECT_EQ(again.instances, 13);
}

TEST_F(DrawerTest, UniformsAreFoundInTheOrderAskedAndMissingOnesAreMinusOne) {
  GlProgram p = BuildProgram("probe", kVs, kFs, {"uTint", "uNotThere", "uViewProj"});
  EXPECT_NE(p.id, 0u);
  // Has to stop the test on failure, since the next lines index three entries.
  ASSERT_EQ(p.uniforms.size(), 3u);
  EXPECT_GE(p.uniforms[0], 0);
  EXPECT_EQ(p.uniforms[1], -1);
  EXPECT_GE(p.uniforms[2], 0);
  // Two uniforms that both exist must not share a location; equal values would mean that one
  // lookup had been stored twice.
  EXPECT_NE(p.uniforms[0], p.uniforms[2]);
}

TEST_F(DrawerTest, ARefusedShaderThrowsNamingTheProgramTheStageAndGlsLog) {
  struct Case {
    const char *vs, *fs, *want, *inLog;
  } cases[] = {
      {kBroken, kFs, "the probe vertex shader does not compile: ", "undefinedThing"},
      {kVs, kBroken, "the probe fragment shader does not compile: ", "undefinedThing"},
      {kVs, kFsUnmatched, "the probe shaders do not link: ", "vNowhere"},
  };
  // Each case breaks one step: compiling the vertex stage, compiling the fragment stage, then
  // linking two stages that compile on their own.
  for (const Case& c : cases) {
    try {
      BuildProgram("probe", c.vs, c.fs, {"uTint"});
      // Reached only when nothing was thrown. Without it, a build that accepted the bad shader
      // would pass unnoticed.
      ADD_FAILURE() << c.want << "was not thrown";
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind(c.want, 0), 0u) << what;
      // The prefix is the builder's own wording, while this identifier appears in the shader
      // source and not in the prefix, so finding it shows that GL's log was passed on.
      EXPECT_NE(what.find(c.inLog), std::string::npos) << what;
    }
  }
}
}  // namespace

}  // namespace volley
