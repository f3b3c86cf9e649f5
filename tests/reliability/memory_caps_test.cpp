// Memory in proportion to content: a template or scene past its object cap
// is refused before it is built, naming the file; a copy that would take
// the scene past its cap is refused naming the template; pictures are
// decoded when first used and give their pixels back; running out of
// memory while loading names the file.
// The operator new below hands out malloc's memory, which GCC sees freed by
// the matching delete only through free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "level/level_errors.h"
#include "level/player_manager.h"
#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/picture.h"
#include "platform/core/scene.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// A template of `n` objects: a root and n - 1 empty children.
std::string Flat(size_t n) {
  std::string s = R"({"object": {"name": "Big", "children": [)";
  for (size_t i = 1; i < n; i++) s += i > 1 ? ",{}" : "{}";
  return s + "]}}";
}

class CapsTest : public OwnContentTest {
 protected:
  void TearDown() override {
    Assets<Picture>::Clear();
    OwnContentTest::TearDown();
  }
  void PutPicture(const std::string& file, int w, int h) {
    std::string path = Files::Combine(contentDir, file);
    ASSERT_TRUE(Files::CreateDirectories(Files::DirectoryName(path)));
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    px[0] = px[3] = 0xFF;
    ASSERT_TRUE(Picture::WritePng(path, w, h, px.data()));
  }
  // The message `f` is refused with, or "" when it went through.
  static std::string Refusal(const std::function<void()>& f) {
    try {
      f();
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
};

struct TemplateCase {
  const char* name;
  std::string text;
  bool loads;
};

TEST_F(CapsTest, TemplatesPastTheirCapAreRefusedNamingTheFile) {
  const size_t cap = Content::kMaxTemplateObjects;
  Put("units/half.json", Flat(cap / 2));
  Content::LoadTemplate("units/half.json");
  const TemplateCase cases[] = {
      {"AtTheCap", Flat(cap), true},
      {"OneOver", Flat(cap + 1), false},
      // 1 + 2048 + 2048 + 1: the copies of the templates it uses count.
      {"OverThroughItsTemplates",
       R"({"object": {"name": "Two", "children": [{"template": "units/half.json"}, {"template": "units/half.json"}, {}]}})",
       false},
      {"RunawayFile", Flat(200000), false},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string("units/") + c.name + ".json";
    Put(file, c.text);
    size_t before = Scene::templates().objects().size();
    std::string m = Refusal([&] { Content::LoadTemplate(file); });
    if (c.loads) {
      EXPECT_EQ(m, "");
      continue;
    }
    EXPECT_EQ(m.rfind(file + ":", 0), 0u) << m;
    EXPECT_NE(m.find("expected at most " + std::to_string(cap)), std::string::npos) << m;
    EXPECT_EQ(Scene::templates().objects().size(), before) << "nothing half-built stays";
  }
}

TEST_F(CapsTest, AScenePastItsCapIsRefusedNamingTheFile) {
  Put("units/full.json", Flat(Content::kMaxTemplateObjects));
  size_t copies = Scene::kMaxObjects / Content::kMaxTemplateObjects + 1;
  std::string objects;
  for (size_t i = 0; i < copies; i++) objects += std::string(i ? "," : "") + R"({"template": "units/full.json"})";
  Put("scenes/crowd.json", R"({"objects": [)" + objects + "]}");
  size_t before = Scene::live().objects().size();
  std::string m = Refusal([] { Content::BuildScene("scenes/crowd.json"); });
  EXPECT_EQ(m.rfind("scenes/crowd.json:", 0), 0u) << m;
  EXPECT_NE(m.find("expected at most " + std::to_string(Scene::kMaxObjects)), std::string::npos) << m;
  EXPECT_EQ(Scene::live().objects().size(), before);
}

TEST_F(CapsTest, CopiesPastTheScenesCapAreRefusedNamingTheTemplate) {
  Put("units/full.json", Flat(Content::kMaxTemplateObjects));
  const SceneObject* t = Content::LoadTemplate("units/full.json");
  size_t room = (Scene::kMaxObjects - Scene::live().objects().size()) / Content::kMaxTemplateObjects;
  for (size_t i = 0; i < room; i++) ASSERT_NE(Scene::Instantiate(t), nullptr);
  size_t before = Scene::live().objects().size();
  std::string m = Refusal([&] { Scene::Instantiate(t); });
  EXPECT_EQ(m.rfind("units/full.json: ", 0), 0u) << m;
  EXPECT_NE(m.find(std::to_string(Scene::kMaxObjects)), std::string::npos) << m;
  EXPECT_EQ(Scene::live().objects().size(), before) << "nothing half-built stays";
}

TEST_F(CapsTest, PicturesDecodeOnFirstUseAndOnlyTheLevelsStay) {
  PutPicture("levels/a.png", 3, 2);
  PutPicture("levels/b.png", 3, 2);
  const Picture* a = Assets<Picture>::Get("levels/a.png");
  const Picture* b = Assets<Picture>::Get("levels/b.png");
  EXPECT_FALSE(a->decoded());
  EXPECT_EQ(a->width(), 3);
  EXPECT_EQ(a->GetPixel(0, 1).r, 1.0f);  // rows go bottom first: (0, 1) is the top-left
  EXPECT_TRUE(a->decoded());
  SceneObject* o = Scene::CreateObject("Players");
  auto* pm = o->AddComponent<PlayerManager>();
  // Level 2 picks b; a gives its pixels back, and reads the same again.
  EXPECT_EQ(level_errors::PickPicture(*pm, "lvlTexture", {a, b}, 2), b);
  EXPECT_FALSE(a->decoded());
  EXPECT_EQ(a->GetPixel(0, 1).a, 1.0f);
  EXPECT_EQ(a->GetPixel(1, 1).a, 0.0f);
}

// Allocations larger than a bound fail while a LargeAllocationsFail lives:
// an out-of-memory that does not hang on what the allocator happens to hold
// mapped already (this program's operator new, below).
std::atomic<size_t> gLargestAllowed{static_cast<size_t>(-1)};

class LargeAllocationsFail {
 public:
  explicit LargeAllocationsFail(size_t bound) { gLargestAllowed = bound; }
  ~LargeAllocationsFail() { gLargestAllowed = static_cast<size_t>(-1); }
  LargeAllocationsFail(const LargeAllocationsFail&) = delete;
  LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

TEST_F(CapsTest, RunningOutOfMemoryWhileLoadingNamesTheFile) {
  // A 4096 x 4096 picture is a small file and 64 MiB of pixels.
  PutPicture("levels/huge.png", Picture::kMaxSide, Picture::kMaxSide);
  const Picture* p = Assets<Picture>::Get("levels/huge.png");
  ASSERT_FALSE(p->decoded()) << "decoded before it was used";
  std::string picture;
  {
    LargeAllocationsFail limit(32u << 20);
    picture = Refusal([&] { p->GetPixel(0, 0); });
  }
  EXPECT_EQ(picture.rfind("levels/huge.png: out of memory", 0), 0u) << picture;
  // With room again, it decodes.
  EXPECT_EQ(p->GetPixel(0, Picture::kMaxSide - 1).r, 1.0f);
}

}  // namespace

}  // namespace volley

void* operator new(std::size_t n) {
  if (n > volley::gLargestAllowed.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (n > volley::gLargestAllowed.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
