/*
 * Feeds small JSON object trees to the content loader and checks what the physics components make
 * of them. The parameterised test puts one faulty component list into a fixed tree and expects a
 * ContentError whose text gives the file and line, the field and what was expected. The other test
 * loads a sound tree, awakens it, reads the joint back and then runs physics steps to see that the
 * joint holds. Both build straight into the live scene.
 */
#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"

namespace volley {

namespace {

struct BadCase {
  // Ends up in the test's name through the generator at the end of the list, so it must be unique
  // there and hold only letters, digits and underscores.
  const char* name;
  const char* components;  // the components of Unit/Arm, written on line 5
  // Matched together with its closing quote, so it has to be the whole name. A fault inside a
  // nested object is given by its dotted path, as in swing2Limit.angle.
  const char* field;
  const char* expected;  // part of what the message says was expected
};

class PhysicsContentTest : public PhysicsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(PhysicsContentTest, BadValuesAreLoadErrorsNamingFileLineAndField) {
  const BadCase& c = GetParam();
  std::string text = std::string(R"({"objects": [
  {"name": "Unit", "components": [{"type": "RigidBody", "isKinematic": true}],
   "children": [
    {"name": "Arm", "components": [
      )") + c.components +
                     R"(
    ]}
  ]}
]})";
  // The text is parsed from memory; the path is the label that the error message must repeat.
  JsonDoc doc = ParseJson(text, "units/bad.json");
  try {
    BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
    FAIL() << "loaded without complaint";
  } catch (const ContentError& e) {
    std::string m = e.what();
    // The text has eight lines, so ":5" cannot be the start of a longer line number such as 50.
    EXPECT_NE(m.find("units/bad.json:5"), std::string::npos) << m;
    EXPECT_NE(m.find(std::string("field '") + c.field + "'"), std::string::npos) << m;
    EXPECT_NE(m.find(c.expected), std::string::npos) << m;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bad, PhysicsContentTest,
    ::testing::Values(
        BadCase{"NegativeBoxSize", R"({"type": "BoxCollider", "size": [1, -2, 1]})", "size", "no negative"},
        BadCase{"NegativeRadius", R"({"type": "SphereCollider", "radius": -0.1})", "radius", "at least 0"},
        BadCase{"NegativeCapsuleRadius", R"({"type": "CapsuleCollider", "radius": -1})", "radius", "at least 0"},
        BadCase{"NegativeHeight", R"({"type": "CapsuleCollider", "height": -0.5})", "height", "at least 0"},
        BadCase{"CapsuleDirection", R"({"type": "CapsuleCollider", "direction": 3})", "direction", "0, 1 or 2"},
        BadCase{"ZeroMass", R"({"type": "RigidBody", "mass": 0})", "mass", "above 0"},
        BadCase{"NegativeDrag", R"({"type": "RigidBody", "drag": -1})", "drag", "at least 0"},
        BadCase{"MissingConnectedBody",
                R"({"type": "RigidBody"}, {"type": "CharacterJoint", "connectedBody": "Unit/Leg"})", "connectedBody",
                "Unit/Leg"},
        BadCase{"ConnectedToItself",
                R"({"type": "RigidBody"}, {"type": "CharacterJoint", "connectedBody": "Unit/Arm"})", "connectedBody",
                "not the joint's own"},
        BadCase{"AutoAnchorWithoutBody", R"({"type": "RigidBody"}, {"type": "CharacterJoint"})", "connectedBody",
                "a connected body"},
        BadCase{"JointWithoutBody", R"({"type": "CharacterJoint", "connectedBody": "Unit"})", "type",
                "a RigidBody on the joint's own object"},
        BadCase{
            "SwingBeyond180",
            R"({"type": "RigidBody"}, {"type": "CharacterJoint", "connectedBody": "Unit", "swing1Limit": {"limit": 200}})",
            "swing1Limit", "0 to 180"},
        BadCase{
            "TwistLowAboveHigh",
            R"({"type": "RigidBody"}, {"type": "CharacterJoint", "connectedBody": "Unit", "lowTwistLimit": {"limit": 50}, "highTwistLimit": {"limit": 10}})",
            "lowTwistLimit", "no higher than the high"},
        BadCase{
            "UnknownLimitField",
            R"({"type": "RigidBody"}, {"type": "CharacterJoint", "connectedBody": "Unit", "swing2Limit": {"angle": 5}})",
            "swing2Limit.angle", "unknown field 'angle'"},
        BadCase{"TriangleOutOfRange",
                R"({"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 2, 5]})",
                "triangles", "from 0 to 2"},
        BadCase{"TrianglesNotInThrees",
                R"({"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 2]})",
                "triangles", "three vertex indices"},
        BadCase{"UnknownPrimitive", R"({"type": "MeshCollider", "primitive": "cone"})", "primitive", "\"plane\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, GoodBodyLoadsAndBuildsItsJoint) {
  std::string text = R"({"objects": [
  {"name": "Unit", "position": [0, 2, 0], "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.2}],
   "children": [
    {"name": "Arm", "position": [0, -0.5, 0], "components": [
      {"type": "RigidBody", "mass": 2}, {"type": "CapsuleCollider", "radius": 0.1, "height": 0.6},
      {"type": "CharacterJoint", "connectedBody": "Unit", "anchor": [0, 0.3, 0], "swing1Limit": {"limit": 30, "bounciness": 0.2}}
    ]}
  ]}
]})";
  JsonDoc doc = ParseJson(text, "units/good.json");
  auto made = BuildObjects(doc, doc.root["objects"], "/objects", Scene::live());
  Scene::Awaken(made, true);
  // The parent comes before its child in the result: made[0] is Unit and made[1] is Arm.
  auto* j = made[1]->GetComponent<CharacterJoint>();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->connectedBody(), made[0]->GetComponent<RigidBody>());
  // The JSON gives limit and bounciness only; the third member must come out as 0.
  EXPECT_EQ(j->swing1Limit(), (SoftJointLimit{30, 0.2f, 0}));
  // The anchor, half a unit below the unit's origin plus 0.3, seen from the unit.
  EXPECT_EQ(j->connectedAnchor(), Vector3(0, -0.2f, 0));
  // Hangs from its joint: after a second the arm is still there.
  Step(50);
  // Unit stands at y = 2 and Arm half a unit lower at 1.5, so the anchor 0.3 above Arm starts at y
  // = 1.8. Unit is kinematic and stays put while Arm is left to gravity, so the joint has to keep
  // the anchor within 0.01 of that point.
  EXPECT_LT(Vector3::Distance(made[1]->node()->TransformPoint({0, 0.3f, 0}), {0, 1.8f, 0}), 0.01f);
}

}  // namespace

}  // namespace volley
