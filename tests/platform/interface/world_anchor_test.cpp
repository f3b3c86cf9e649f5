/*
 * Checks that a WorldAnchor keeps its widget at the screen point where the main camera sees the
 * target node. SetUp builds a camera, a unit and a canvas from JSON, then aims the camera at the
 * unit. Both tests move the unit, run a frame and only then read the widget's position or the
 * interface's draw order, because the anchor does its work in the frame.
 */
#include <gtest/gtest.h>

#include "interface_test_util.h"
#include "platform/interface/interface.h"
#include "platform/interface/world_anchor.h"
#include "platform/render/camera.h"

namespace volley {

namespace {

class WorldAnchorTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    Build(R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "position": [0, 10, -10], "components": [{"type": "Camera"}]},
      {"name": "Unit", "position": [0, 0, 0]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Tag", "components": [{"type": "InterfaceRect", "sizeDelta": [100, 40]},
          {"type": "WorldAnchor", "target": "Unit"}, {"type": "Image"}], "children": [
          {"name": "Name", "components": [{"type": "InterfaceRect"}, {"type": "Text", "text": "7"}]}]}]}]})");
    // Aiming at the origin, where the unit stands, puts it at the screen's middle, the (540, 960)
    // that the tests compare with.
    Obj("Cam")->node()->LookAt(Vector3(0, 0, 0));
  }
  InterfaceRect* tagRect() { return Obj("Canvas/Tag")->GetComponent<InterfaceRect>(); }
};

TEST_F(WorldAnchorTest, FollowsTheTargetOnTheScreen) {
  Frames(1);
  // The camera looks straight at the unit: the middle of the screen.
  EXPECT_NEAR(tagRect()->position().x, 540, 0.01);
  EXPECT_NEAR(tagRect()->position().y, 960, 0.01);
  for (Vector3 p : {Vector3(3, 0, 2), Vector3(-4, 1, 6), Vector3(0, 0, -5)}) {
    Obj("Unit")->node()->SetPosition(p);
    Frames(1);
    Vector3 want = Camera::main()->WorldToScreenPoint(p);
    EXPECT_NEAR(tagRect()->position().x, want.x, 0.01);
    EXPECT_NEAR(tagRect()->position().y, want.y, 0.01);
  }
  // To the right in the world is to the right on the screen, farther is higher.
  Obj("Unit")->node()->SetPosition({3, 0, 0});
  Frames(1);
  EXPECT_GT(tagRect()->position().x, 540);
  Obj("Unit")->node()->SetPosition({0, 0, 5});
  Frames(1);
  EXPECT_GT(tagRect()->position().y, 960);
}

TEST_F(WorldAnchorTest, BehindTheCameraTheWidgetGoesAndComesBack) {
  Frames(1);
  // The two hits are the Tag's Image and the Text of its child.
  EXPECT_EQ(Interface::RaycastAll({540, 960}).size(), 2u);
  // The camera looks along (0, -1, 1) and the unit is now offset from it by (0, 10, -20). Their
  // dot product is -30, so the unit lies behind.
  Obj("Unit")->node()->SetPosition({0, 20, -30});
  Frames(1);
  EXPECT_FALSE(Obj("Canvas/Tag")->GetComponent<WorldAnchor>()->onScreenSide());
  EXPECT_TRUE(Interface::DrawOrder().empty());
  Obj("Unit")->node()->SetPosition({0, 0, 0});
  Frames(1);
  EXPECT_EQ(Interface::DrawOrder().size(), 2u);
  EXPECT_NEAR(tagRect()->position().x, 540, 0.01);
}

}  // namespace

}  // namespace volley
