#include <gtest/gtest.h>

#include <filesystem>

#include "flow/game_controller.h"
#include "platform/core/files.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/engine_fixture.h"
#include "util/a.h"

namespace {

using ASceneTest = EngineTest;

SceneObject* At(const std::string& name, Vector3 p) {
  SceneObject* o = Scene::CreateObject(name);
  o->node()->SetPosition(p);
  return o;
}

TEST_F(ASceneTest, NearestSkipsDestroyedAndFarElements) {
  Vector3 from(0, 0, 0);
  SceneObject* gone = At("gone", Vector3(1, 0, 0));
  SceneObject* three = At("three", Vector3(0, 3, 0));
  SceneObject* five = At("five", Vector3(5, 0, 0));
  SceneObject* alsoThree = At("alsoThree", Vector3(3, 0, 0));
  Scene::Destroy(gone);
  std::vector<Ref<SceneObject>> list = {gone, five, three, alsoThree};
  EXPECT_EQ(A::Nearest(from, list).raw(), three);
  // Everything beyond 1000 units: the first element, whatever it is.
  std::vector<Ref<SceneObject>> far = {At("f1", Vector3(2000, 0, 0)), At("f2", Vector3(0, 0, 1500))};
  EXPECT_EQ(A::Nearest(from, far).raw(), far[0].raw());
  std::vector<Ref<SceneObject>> deadFirst = {gone, far[1]};
  EXPECT_EQ(A::Nearest(from, deadFirst).raw(), gone);
  EXPECT_FALSE(A::Nearest(from, {}));
  std::vector<Ref<SceneObject>> withNull = {nullptr, five};
  EXPECT_EQ(A::Nearest(from, withNull).raw(), five);
}

TEST_F(ASceneTest, HitDirLogsSideAndDirection) {
  SceneObject* t = At("t", Vector3(0, 0, 0));
  const std::vector<std::tuple<Vector3, const char*, const char*>> cases = {
      {Vector3(-1, 0, 1), "Is moving right", "Is moving forward"},
      {Vector3(1, 0, -1), "Is moving left", "Is moving back"},
      {Vector3(0, 0, 0), "Is moving left", "Is moving back"}};
  for (auto& [p, side, ahead] : cases) {
    Trace::ClearCaptured();
    SceneObject* other = At("o", p);
    A::HitDir(*t->node(), *other->node());
    auto lines = TraceEvents("log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["message"], side);
    EXPECT_EQ(lines[1]["message"], ahead);
  }
}

TEST_F(ASceneTest, CreateDirectoryMakesParentsAndLeavesExistingOnes) {
  std::string deep = Files::Combine(dataDir, "a/b/c");
  A::CreateDirectory(deep);
  EXPECT_TRUE(Files::DirectoryExists(deep));
  ASSERT_TRUE(Files::WriteText(Files::Combine(deep, "keep.txt"), "x", false));
  A::CreateDirectory(deep);
  EXPECT_TRUE(Files::FileExists(Files::Combine(deep, "keep.txt")));
}

TEST_F(ASceneTest, StoredSettingsUseTheirDefaultsAndEncodings) {
  EXPECT_EQ(A::GetData<int>(Data::Level), 1);
  EXPECT_TRUE(A::GetData<bool>(Data::Vibration));
  EXPECT_TRUE(A::GetData<bool>(Data::FirstLaunch));
  EXPECT_TRUE(Store::entries().empty());
  A::SetData(Data::Vibration, false);
  EXPECT_EQ(Store::GetInt("Vibration", 99), 0);
  A::SetData(Data::Level, 7);
  EXPECT_EQ(Store::GetInt("Level", 99), 7);
  EXPECT_EQ(A::GetData<int>(Data::Level), 7);
  // Only 1 reads as true.
  for (int stored : {2, -1, 0, 5}) {
    Store::SetInt("Vibration", stored);
    EXPECT_FALSE(A::GetData<bool>(Data::Vibration)) << stored;
  }
  Store::SetInt("Vibration", 1);
  EXPECT_TRUE(A::GetData<bool>(Data::Vibration));
  // A value of another type than the default stores nothing.
  A::SetData(Data::Level, std::string("9"));
  EXPECT_EQ(Store::GetInt("Level", 99), 7);
  // Survives a new run.
  Restart();
  EXPECT_EQ(A::GetData<int>(Data::Level), 7);
  EXPECT_EQ(Store::entries().size(), 2u);
}

}  // namespace
