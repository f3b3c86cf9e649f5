#include <gtest/gtest.h>

#include "hud/arrow_script.h"
#include "platform/core/scene.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class ArrowScriptTest : public EngineTest {};

// Frame n shows the angle 5n: centre, top at 18, centre at 36, bottom at 54.
TEST_F(ArrowScriptTest, BobsAroundItsStartingHeight) {
  SceneObject* o = Scene::CreateObject("Arrow");
  o->node()->SetLocalPosition(Vector3(2, 1, 3));
  o->AddComponent<ArrowScript>();
  struct Case {
    int frame;
    float y;
  };
  int done = 0;
  for (Case c : {Case{0, 1.0f}, Case{18, 1.3f}, Case{36, 1.0f}, Case{54, 0.7f}, Case{72, 1.0f}}) {
    Frames(c.frame + 1 - done);
    done = c.frame + 1;
    EXPECT_NEAR(o->node()->localPosition().y, c.y, 1e-5f) << "frame " << c.frame;
  }
}

TEST_F(ArrowScriptTest, KeepsXAndZWhenSomethingElseMovesThem) {
  SceneObject* parent = Scene::CreateObject("Enemies");
  parent->node()->SetPosition(Vector3(0, 5, 0));
  SceneObject* o = Scene::CreateObject("Arrow");
  o->node()->SetParent(parent->node(), false);
  o->node()->SetLocalPosition(Vector3(2, 1, 3));
  o->AddComponent<ArrowScript>();
  Frames(10);
  o->node()->SetLocalPosition(Vector3(-4, 9, 7));
  Frames(9);  // frame 18: the top of the bob, around the height read before the first frame
  Vector3 p = o->node()->localPosition();
  EXPECT_FLOAT_EQ(p.x, -4);
  EXPECT_FLOAT_EQ(p.z, 7);
  EXPECT_NEAR(p.y, 1.3f, 1e-5f);
  EXPECT_NEAR(o->node()->position().y, 6.3f, 1e-5f);
}

}  // namespace

}  // namespace volley
