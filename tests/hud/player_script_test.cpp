/*
 * Drives PlayerScript with fake pointer events and checks how the runner moves. Each frame in play
 * it advances along z at an eased speed; while a finger is down it also follows the finger along x
 * within the restraint and turns toward the side it moves to. Pointer events are fed first and
 * take effect in the next Frames call, so the tests alternate the two. The last tests load the
 * component from JSON and check that bad bounds are refused with a message that points at the
 * field.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "flow/game_controller.h"
#include "hud/player_script.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// The test screen is 1080 pixels wide; with no camera the view covers it.
constexpr float kWidth = 1080;

class PlayerScriptTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Input and the game state are static and outlive a test, so both are put back here and in
    // TearDown; otherwise a held finger or a finished game would leak into the next test.
    Input::Reset();
    GameController::State = GameState::PLAYING;
    obj = Scene::CreateObject("Runner");
    ps = obj->AddComponent<PlayerScript>();
    // Lowest and highest x the runner may reach while dragged.
    ps->restraint = {-2, 2};
  }
  void TearDown() override {
    Input::Reset();
    GameController::State = GameState::STARTING;
    EngineTest::TearDown();
  }
  static Vector2 At(float viewportX) { return Vector2(viewportX * kWidth, 500); }
  Vector3 Pos() const { return obj->node()->position(); }
  // Heading in degrees: 0 faces +z and positive values turn toward +x. 57.29578 converts from
  // radians.
  float Yaw() const {
    Vector3 f = obj->node()->forward();
    return std::atan2(f.x, f.z) * 57.29578f;
  }

  SceneObject* obj = nullptr;
  PlayerScript* ps = nullptr;
};

TEST_F(PlayerScriptTest, ForwardSpeedEasesTowardItsTargetPerFrame) {
  float z = 0, v = 0;
  for (int frame = 0; frame < 30; frame++) {
    Frames(1);
    // The speed closes a tenth of its gap to 0.05 and is then added to z, so the first frame
    // already moves 0.005 and the second 0.0095.
    v += (0.05f - v) * 0.1f;
    z += v;
    ASSERT_NEAR(Pos().z, z, 1e-5f) << "frame " << frame;
  }
  // The closed form of the loop above: the gap shrinks by 0.9 a frame, which leaves about 0.0479
  // after 30 frames.
  EXPECT_NEAR(ps->varSpeed(), 0.05f * (1 - std::pow(0.9f, 30)), 1e-5f);
  EXPECT_EQ(Pos().x, 0);
}

TEST_F(PlayerScriptTest, DragFollowsTheFingerAFifthOfTheWayEachFrame) {
  obj->node()->SetPosition(Vector3(0.5f, 1, 0));
  Input::FeedPointerDown(At(0.5f));
  // The frame of the press only anchors the drag, so x does not move yet.
  Frames(1);
  EXPECT_TRUE(ps->holding());
  EXPECT_FLOAT_EQ(Pos().x, 0.5f);
  EXPECT_EQ(Pos().y, 0) << "the height is forced to 0 while held";
  // 0.05 of the view is one world unit of x.
  Input::FeedPointerMove(At(0.55f));
  // The target is now 1.5, one unit away. This frame covers a fifth of that, to 0.7, and the next
  // a fifth of the remaining 0.8, to 0.86. The turn angle is the gap as it was before the step.
  Frames(1);
  EXPECT_NEAR(Pos().x, 0.5f + 0.2f * 1.0f, 1e-4f);
  EXPECT_NEAR(ps->turnAngle(), 1.0f, 1e-4f);
  Frames(1);
  EXPECT_NEAR(Pos().x, 0.7f + 0.2f * 0.8f, 1e-4f);
}

TEST_F(PlayerScriptTest, HeightIsForcedOnlyWhileHeld) {
  obj->node()->SetPosition(Vector3(0, 1.5f, 0));
  Frames(3);
  EXPECT_EQ(Pos().y, 1.5f);
  Input::FeedPointerDown(At(0.5f));
  Frames(1);
  EXPECT_EQ(Pos().y, 0);
}

TEST_F(PlayerScriptTest, DragPastABoundHoldsAtItAndReanchors) {
  struct Case {
    float towards;  // viewport x the finger moves to
    float bound;
  };
  for (Case c : {Case{1.0f, 2.0f}, Case{0.0f, -2.0f}}) {
    SCOPED_TRACE(c.bound);
    obj->node()->SetPosition(Vector3(0, 0, 0));
    Input::FeedPointerDown(At(0.5f));
    Frames(1);
    Input::FeedPointerMove(At(c.towards));  // ten units away: far past the bound
    Frames(20);
    EXPECT_FLOAT_EQ(Pos().x, c.bound);
    // Back by a tenth of a unit: the object leaves the bound on the very next frame.
    float back = c.towards + (c.bound > 0 ? -0.005f : 0.005f);
    // 0.005 of the view is 0.1 unit, and a fifth of that is the 0.02 expected below. Had the drag
    // kept its old anchor, the target would still lie almost ten units out and the runner would
    // stay on the bound.
    Input::FeedPointerMove(At(back));
    Frames(1);
    EXPECT_NEAR(Pos().x, c.bound + (c.bound > 0 ? -0.02f : 0.02f), 1e-4f);
    Input::FeedPointerUp(At(back));
    Frames(1);
    EXPECT_FALSE(ps->holding());
  }
}

TEST_F(PlayerScriptTest, YawIsClampedAndEasesBackAfterRelease) {
  // The sweep covers 16 units, so the bounds are set wide enough never to stop the runner and cut
  // the yaw short.
  ps->restraint = {-100, 100};
  for (float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign);
    obj->node()->SetPosition(Vector3(0, 0, 0));
    obj->node()->SetRotation(Quaternion::Identity());
    // A finger sweeping 0.4 units a frame keeps the object 2 units behind: 80 degrees before the clamp.
    float vx = 0.5f;
    Input::FeedPointerDown(At(vx));
    Frames(1);
    for (int i = 0; i < 40; i++) {
      // The gap settles where a fifth of it equals the finger's 0.4 units a frame, which is 2
      // units; at 40 degrees a unit that asks for 80. The finger ends outside the view, at 1.3 or
      // -0.3, and must still be followed.
      vx += sign * 0.02f;
      Input::FeedPointerMove(At(vx));
      Frames(1);
      ASSERT_LE(std::fabs(Yaw()), 60.01f) << "frame " << i;
    }
    // The turn angle itself is not clamped. This makes sure the sweep really asked for more than
    // 60 degrees, so the yaw check below tests the clamp.
    EXPECT_GT(ps->turnAngle() * sign * 40, 60);
    EXPECT_NEAR(Yaw(), sign * 60, 0.5f);
    EXPECT_GT(obj->node()->forward().x * sign, 0) << "a positive yaw turns toward +x";
    Input::FeedPointerUp(At(vx));
    for (int i = 0; i < 6; i++) {
      float a = ps->turnAngle();
      Frames(1);
      // With no finger down the turn angle loses a fifth each frame, starting with the frame that
      // handles the release.
      ASSERT_NEAR(ps->turnAngle(), a * 0.8f, 1e-5f) << "frame " << i << " after the release";
    }
    float early = std::fabs(Yaw());
    Frames(60);
    EXPECT_LT(std::fabs(Yaw()), early);
    EXPECT_NEAR(Yaw(), 0, 0.5f);
  }
}

TEST_F(PlayerScriptTest, NothingRunsOutsidePlay) {
  for (GameState s : {GameState::STARTING, GameState::COMPLETE, GameState::GAMEOVER}) {
    SCOPED_TRACE(GameStateName(s));
    GameController::State = s;
    obj->node()->SetPosition(Vector3(0.5f, 1, 3));
    Input::FeedPointerDown(At(0.5f));
    Frames(1);
    Input::FeedPointerMove(At(0.9f));
    Frames(5);
    EXPECT_EQ(Pos(), Vector3(0.5f, 1, 3));
    EXPECT_EQ(obj->node()->rotation(), Quaternion::Identity());
    EXPECT_FALSE(ps->holding());
    Input::FeedPointerUp(At(0.9f));
    // Lets the release pass through a frame before the next state is tried.
    Frames(1);
  }
  // A drag begun in play and released after it ended keeps its hold: the release is not handled.
  GameController::State = GameState::PLAYING;
  Input::FeedPointerDown(At(0.5f));
  Frames(1);
  ASSERT_TRUE(ps->holding());
  GameController::State = GameState::COMPLETE;
  Input::FeedPointerUp(At(0.5f));
  Frames(2);
  EXPECT_TRUE(ps->holding());
}

TEST_F(PlayerScriptTest, PublishesTheInstanceCreatedLast) {
  EXPECT_EQ(PlayerScript::inst.get(), ps);
  EXPECT_EQ(PlayerScript::t(), obj->node());
  SceneObject* other = Scene::CreateObject("Second");
  auto* second = other->AddComponent<PlayerScript>();
  EXPECT_EQ(PlayerScript::inst.get(), second);
  Scene::Destroy(other);
  // The second instance had taken over the static slot. Once it is destroyed the slot reads as
  // empty and does not fall back to the first, which is still alive.
  EXPECT_EQ(PlayerScript::t(), nullptr);
}

class RestraintLoadTest : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RestraintLoadTest, BadBoundsAreALoadError) {
  // The line breaks in this text matter: the restraint sits on its fourth line, and the error is
  // expected to name runner.json:4.
  std::string text = std::string(R"({"objects": [
  {"name": "Runner",
   "components": [{"type": "PlayerScript", "speed": 0.1,
                   "restraint": )") +
                     GetParam() + R"(}]}]})";
  JsonDoc doc = ParseJson(text, "runner.json");
  try {
    BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    FAIL() << "loaded restraint " << GetParam();
  } catch (const ContentError& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("runner.json:4"), std::string::npos) << m;
    EXPECT_NE(m.find("'Runner'"), std::string::npos) << m;
    EXPECT_NE(m.find("'restraint'"), std::string::npos) << m;
    EXPECT_NE(m.find("x bounds"), std::string::npos) << m;
  }
}
// No bounds, one bound, and two bounds in the wrong order.
INSTANTIATE_TEST_SUITE_P(Bounds, RestraintLoadTest, ::testing::Values("[]", "[1.5]", "[2, -2]"));

TEST_F(EngineTest, RestraintWithTwoOrderedBoundsLoads) {
  JsonDoc doc =
      ParseJson(R"({"objects": [{"name": "Runner", "components": [{"type": "PlayerScript", "restraint": [-3, 3]}]}]})",
                "runner.json");
  auto made = BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  ASSERT_EQ(made.size(), 1u);
  auto* ps = made[0]->GetComponent<PlayerScript>();
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->restraint, (std::vector<float>{-3, 3}));
  // The JSON gives no speed, so this is the component's default.
  EXPECT_FLOAT_EQ(ps->speed, 0.05f);
}

}  // namespace

}  // namespace volley
