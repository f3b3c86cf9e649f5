// The shipped clips and controllers: they load, they fit the shipped rigs,
// and the poses read as what they are (checked at their key moments).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/animation/animation_controller.h"
#include "platform/core/content.h"
#include "platform/core/content_json.h"
#include "platform/core/fields.h"
#include "platform/core/files.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// Behaviours the game registers; the engine layer's tests run without them.
const std::set<std::string> kGameBehaviours = {"FireAnimation", "GetUp", "AttackRandom", "IdleRandom"};

// Stands in for the game's component whose method the shipped clips' events
// name: a clip may only name methods some component type registers.
class GameEventReceiver : public Component {
  VOLLEY_COMPONENT(GameEventReceiver)
 public:
  void LaunchArrow() {}
};
VOLLEY_REGISTER(GameEventReceiver) { t.Method("LaunchArrow", &GameEventReceiver::LaunchArrow); }

// Removes the component lists from an object and, by recursion, from its children, changing the
// Json in place. Rig can then build the nodes without the component types that the unit files
// name.
void StripComponents(Json& o) {
  o.erase("components");
  if (o.contains("children"))
    for (auto& c : o["children"]) StripComponents(c);
}

class ShippedAnimation : public EngineTest {
 protected:
  void SetUp() override {
    // Clips and controllers cached by an earlier test are dropped first, so this test loads its
    // own.
    Assets<AnimationClip>::Clear();
    Assets<ControllerAsset>::Clear();
    EngineTest::SetUp();
  }
  void TearDown() override {
    // The engine goes first because its rigs hold raw pointers to the controllers, and the
    // controllers' states point at clips. Freeing in the order users, controllers, caches leaves
    // no live object with a dangling pointer.
    EngineTest::TearDown();
    controllers_.clear();
    Assets<AnimationClip>::Clear();
    Assets<ControllerAsset>::Clear();
  }

  // Loads a controller and keeps it in controllers_ until TearDown. The returned pointer survives
  // later calls, since growing the vector moves the unique_ptrs and not the assets. The false
  // option lists behaviours without a registered type in unresolvedBehaviours, where the default
  // would fail the load.
  ControllerAsset* Controller(const std::string& file) {
    controllers_.push_back(ControllerAsset::Load(Files::InContent(file), file, ControllerLoadOptions{false}));
    return controllers_.back().get();
  }

  // The rig's nodes only (its bodies and renderers belong to other modules).
  AnimationController* Rig(const std::string& unitFile, const std::string& controllerFile) {
    JsonDoc doc = LoadJsonFile(Files::InContent(unitFile), unitFile);
    Json object = doc.root["object"];
    StripComponents(object);
    // BuildObjects takes a document holding a list of objects, so the stripped object is wrapped
    // in an array and parsed again under the unit's file name. The list has one entry, and front()
    // is the unit's root.
    JsonDoc bare = ParseJson(Json::array({object}).dump(), unitFile);
    SceneObject* root = BuildObjects(bare, bare.root, "", Scene::live()).front();
    auto* c = root->AddComponent<AnimationController>();
    c->SetController(Controller(controllerFile));
    return c;
  }

  // The pose of `state` at normalised time `t`, in the unit's own space.
  // The bools that keep the state from leaving at once are set to match it.
  static void Pose(AnimationController* c, const std::string& state, float t) {
    // Run is true just for the state named "Run" and Ride just for "Ride"; for "Attack" both are
    // false. FindParameter gives a negative index for a name the controller lacks, and that bool
    // is skipped.
    for (const char* b : {"Run", "Ride"})
      if (c->controller->FindParameter(AnimationController::StringToHash(b)) >= 0)
        c->SetBool(AnimationController::StringToHash(b), state == b);
    c->Play(state, 0, t);
    // A step of zero seconds writes the pose to the nodes without moving on from t, so At can read
    // it straight away.
    c->Advance(0);
  }
  static Vector3 At(AnimationController* c, HumanBone b) { return c->GetBone(b)->position(); }
  // The path runs from the unit's root and must exist, because the result of Find is used
  // unchecked.
  static Vector3 At(AnimationController* c, const std::string& path) { return c->node()->Find(path)->position(); }

  std::vector<std::unique_ptr<ControllerAsset>> controllers_;
};

// Lists the .json files directly inside a content folder as content-relative paths, leaving
// subfolders out. Directory order is unspecified, so the list is sorted to give the same order on
// each machine.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(Files::InContent(dir)))
    if (e.path().extension() == ".json") out.push_back(dir + "/" + e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The names come from the folders, so a newly added file is covered without a change here. The two
// checks for an empty list keep the test from passing when no file was found.
TEST_F(ShippedAnimation, EveryClipAndControllerLoads) {
  auto clips = FilesIn("animation/clips");
  ASSERT_FALSE(clips.empty());
  for (auto& f : clips) {
    SCOPED_TRACE(f);
    AnimationClip* clip = nullptr;
    EXPECT_NO_THROW(clip = Assets<AnimationClip>::Get(f));
    // A clip that failed to load leaves the pointer null; the failure is already recorded, and the
    // loop goes on to report the other files.
    if (clip) {
      EXPECT_FALSE(clip->curves.empty());
    }
  }
  auto controllers = FilesIn("animation/controllers");
  ASSERT_FALSE(controllers.empty());
  for (auto& f : controllers) {
    SCOPED_TRACE(f);
    ControllerAsset* a = nullptr;
    EXPECT_NO_THROW(a = Controller(f));
    if (!a) continue;
    // A state must have a clip, and a behaviour left unresolved must be one the game is known to
    // register. A misspelt behaviour name in a controller therefore fails here, although the load
    // itself let it through.
    for (auto& s : a->states) {
      EXPECT_NE(s.clip, nullptr) << s.fullName;
      for (auto& b : s.unresolvedBehaviours) EXPECT_TRUE(kGameBehaviours.count(b)) << s.fullName << ": " << b;
    }
  }
}

// What the units rely on in one controller. The lists are a minimum: further parameters or
// behaviours in the file do not fail the test.
struct Expected {
  const char* controller;
  std::vector<std::pair<const char*, ParameterType>> parameters;
  std::vector<std::pair<const char*, const char*>> behaviours;  // state, behaviour
};

class ShippedControllers : public ShippedAnimation, public ::testing::WithParamInterface<Expected> {};

// Parameters are looked up by the hash of their name and compared by type; behaviours are looked
// up by the state that carries them.
TEST_P(ShippedControllers, HaveTheParametersAndBehavioursTheUnitsUse) {
  const Expected& e = GetParam();
  ControllerAsset* a = Controller(e.controller);
  for (auto& [name, type] : e.parameters) {
    int i = a->FindParameter(AnimationController::StringToHash(name));
    // Must stop the test on failure: a negative index cast to size_t would read far outside the
    // list.
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(a->parameters[static_cast<size_t>(i)].type, type) << name;
  }
  for (auto& [state, behaviour] : e.behaviours) {
    int s = a->FindState(state);
    ASSERT_GE(s, 0) << state;
    auto& names = a->states[static_cast<size_t>(s)].unresolvedBehaviours;
    // The search is in the unresolved list because the game's behaviour types are not registered
    // in this test.
    EXPECT_NE(std::find(names.begin(), names.end(), behaviour), names.end()) << state << " " << behaviour;
  }
}

// A state inside a sub-state machine goes by its full name, such as GetUp.GetUpFromBelly, and
// FindState is given it in that form.
INSTANTIATE_TEST_SUITE_P(
    Units, ShippedControllers,
    ::testing::Values(Expected{"animation/controllers/archer.json",
                               {{"Fire", ParameterType::Trigger}, {"Victory", ParameterType::Trigger}},
                               {{"Fire", "FireAnimation"}}},
                      Expected{"animation/controllers/soldier.json",
                               {{"Run", ParameterType::Bool},
                                {"Attack", ParameterType::Trigger},
                                {"Ride", ParameterType::Bool},
                                {"Victory", ParameterType::Trigger}},
                               {{"GetUp.GetUpFromBelly", "GetUp"}, {"GetUp.GetUpFromBack", "GetUp"}}},
                      Expected{"animation/controllers/animal.json",
                               {{"Idle", ParameterType::Int},
                                {"Dead", ParameterType::Trigger},
                                {"Run", ParameterType::Bool},
                                {"Attack", ParameterType::Trigger},
                                {"AttackVal", ParameterType::Int}},
                               {{"Left", "AttackRandom"}, {"Right", "AttackRandom"}, {"Idle", "IdleRandom"}}}));

// A slot holds the node found for the controller bone of the same index, so a null node means that
// a clip animates a bone the rig does not have. The soldier and archer controllers are both tried
// on the one humanoid rig.
TEST_F(ShippedAnimation, ClipsFitTheShippedRigs) {
  for (auto [unit, controller] : {std::pair{"units/humanoid.json", "animation/controllers/soldier.json"},
                                  std::pair{"units/humanoid.json", "animation/controllers/archer.json"},
                                  std::pair{"units/animal.json", "animation/controllers/animal.json"}}) {
    SCOPED_TRACE(controller);
    AnimationController* c = Rig(unit, controller);
    for (size_t b = 0; b < c->slots().size(); b++) EXPECT_NE(c->slots()[b].node, nullptr) << c->controller->bones[b];
  }
}

// Walks the enum from zero up to Count, so a bone added before Count is tested without a change
// here.
TEST_F(ShippedAnimation, HumanoidBonesAreAllThere) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  for (int b = 0; b < static_cast<int>(HumanBone::Count); b++)
    EXPECT_NE(c->GetBone(static_cast<HumanBone>(b)), nullptr) << HumanBoneName(static_cast<HumanBone>(b));
}

TEST_F(ShippedAnimation, FireDrawsTheBowAndLoosesBeforeTheStateEnds) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/archer.json");
  const AnimationClip* fire = c->controller->states[static_cast<size_t>(c->controller->FindState("Fire"))].clip;
  ASSERT_EQ(fire->events.size(), 1u);
  EXPECT_EQ(fire->events[0].function, "LaunchArrow");
  // The event time divided by the clip length gives the normalised time that Pose takes: an event
  // at 0.6 in a clip of length 1.2 gives 0.5.
  float release = fire->events[0].time / fire->length;
  EXPECT_GT(release, 0.3f);
  EXPECT_LT(release, 1.0f) << "the arrow leaves before the fire state does";
  Pose(c, "Fire", release);
  Vector3 bowHand = At(c, HumanBone::LeftHand), drawHand = At(c, HumanBone::RightHand), head = At(c, HumanBone::Head);
  EXPECT_GT(bowHand.z, 0.45f) << "bow arm held out toward the target";
  // The hand may be from 0.3 below the head bone to 0.1 above it.
  EXPECT_NEAR(bowHand.y, head.y - 0.1f, 0.2f) << "at shoulder height";
  EXPECT_LT(Vector3::Distance(drawHand, head), 0.35f) << "string drawn back to the face";
  Pose(c, "Fire", 0);
  EXPECT_LT(At(c, HumanBone::LeftHand).y, 1.1f) << "starts with the arms down";
}

// A second volley while the bow is drawn only retargets the same arrow: the
// fire state takes up the repeated trigger when it ends, so no second shot follows.
TEST_F(ShippedAnimation, ArcherShootsOncePerFireStateEvenWhenFiredAgainWhileDrawing) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/archer.json");
  int fire = AnimationController::StringToHash("Fire");
  c->SetTrigger(fire);
  c->Advance(1.0f / 60);
  ASSERT_TRUE(c->GetCurrentStateInfo(0).IsName("Fire"));
  // Ten more frames, about a sixth of a second, bring the archer into the draw before the trigger
  // is set again.
  for (int i = 0; i < 10; i++) c->Advance(1.0f / 60);
  c->SetTrigger(fire);
  int fireEntries = 0;
  // Starts true because the archer is already in Fire, so the shot under way is not counted. An
  // entry is a frame in Fire that follows a frame outside it.
  bool wasFire = true;
  // 240 frames are four seconds, which leaves time for the state to end and for an unwanted second
  // shot to show.
  for (int i = 0; i < 240; i++) {
    c->Advance(1.0f / 60);
    bool isFire = c->GetCurrentStateInfo(0).IsName("Fire");
    fireEntries += isFire && !wasFire;
    wasFire = isFire;
  }
  EXPECT_EQ(fireEntries, 0);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Idle"));
  // The repeated trigger must have been used up. Were it still set, it would start another shot
  // from Idle.
  EXPECT_FALSE(c->GetBool(fire));
  c->SetTrigger(fire);
  c->Advance(1.0f / 60);
  EXPECT_TRUE(c->GetCurrentStateInfo(0).IsName("Fire")) << "a trigger set in idle still fires";
}

// Samples 41 poses over the whole swing and keeps the hand's height at its furthest reach forward,
// together with the most it rises above the head. The test thus needs no fixed moment for the
// strike.
TEST_F(ShippedAnimation, AttackBringsTheSwordHandDownAboutOneUnitInFront) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  float bestZ = -1, yAtBest = 0, highest = 0;
  for (int i = 0; i <= 40; i++) {
    Pose(c, "Attack", i / 40.0f);
    Vector3 h = At(c, HumanBone::RightHand);
    if (h.z > bestZ) {
      bestZ = h.z;
      yAtBest = h.y;
    }
    // Starting from zero, a hand that stays below the head leaves highest at 0 and fails the check
    // for 0.1.
    highest = std::max(highest, h.y - At(c, HumanBone::Head).y);
  }
  EXPECT_GT(highest, 0.1f) << "wound up above the head";
  EXPECT_NEAR(bestZ, 0.9f, 0.2f);
  EXPECT_GT(yAtBest, 0.6f);
  EXPECT_LT(yAtBest, 1.2f) << "forward and down";
}

TEST_F(ShippedAnimation, RunMovesTheLegsInTurnAndTheArmsAgainstThem) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  for (float t : {0.0f, 0.5f}) {
    SCOPED_TRACE(t);
    Pose(c, "Run", t);
    float left = At(c, HumanBone::LeftFoot).z, right = At(c, HumanBone::RightFoot).z;
    EXPECT_GT(std::fabs(left - right), 0.6f) << "a long stride";
    // The product is negative when feet and hands are apart in opposite directions. With the left
    // foot 0.7 ahead and the left hand 0.4 behind, it is 0.7 * -0.4 = -0.28.
    EXPECT_LT((left - right) * (At(c, HumanBone::LeftHand).z - At(c, HumanBone::RightHand).z), 0)
        << "the arm swings against its leg";
  }
  Pose(c, "Run", 0);
  float leftFirst = At(c, HumanBone::LeftFoot).z - At(c, HumanBone::RightFoot).z;
  Pose(c, "Run", 0.5f);
  // The same sign test compares two moments half a cycle apart: the foot that led at 0 must trail
  // at 0.5.
  EXPECT_LT(leftFirst * (At(c, HumanBone::LeftFoot).z - At(c, HumanBone::RightFoot).z), 0) << "legs swap";
  // Both start values lie on the losing side, 10 above the ground limit and 0 below the kick
  // limit, so they cannot pass without a sampled pose that meets them.
  float lowest = 10, highest = 0;
  for (int i = 0; i < 20; i++) {
    Pose(c, "Run", i / 20.0f);
    float y = std::min(At(c, HumanBone::LeftFoot).y, At(c, HumanBone::RightFoot).y);
    lowest = std::min(lowest, y);
    highest = std::max(highest, std::max(At(c, HumanBone::LeftFoot).y, At(c, HumanBone::RightFoot).y));
  }
  EXPECT_LT(lowest, 0.15f) << "feet reach the ground";
  EXPECT_GT(highest, 0.35f) << "and kick up behind";
}

// The two signs let one test body check both ways of lying. A measured value is multiplied by its
// sign, so the wanted direction comes out positive.
struct GetUpCase {
  const char* state;
  float faceUp;       // sign of the hips' forward axis at the start: +1 face up
  float headTowardZ;  // sign of the head's offset along z from the hips at the start
};

class ShippedGetUp : public ShippedAnimation, public ::testing::WithParamInterface<GetUpCase> {};

TEST_P(ShippedGetUp, GoesFromLyingToStanding) {
  const GetUpCase& p = GetParam();
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  AnimationStateInfo info;
  Pose(c, p.state, 0);
  info = c->GetCurrentStateInfo(0);
  EXPECT_GE(info.length, 1.5f);
  EXPECT_LE(info.length, 2.0f);
  Node* hips = c->GetBone(HumanBone::Hips);
  EXPECT_LT(hips->position().y, 0.3f);
  // On the belly the hips' forward axis points down: a y of -0.9 times a faceUp of -1 gives 0.9,
  // which passes. Lying on the wrong side gives a negative product.
  EXPECT_GT(hips->forward().y * p.faceUp, 0.7f);
  EXPECT_GT((At(c, HumanBone::Head).z - hips->position().z) * p.headTowardZ, 0.4f);
  // The hips pointer refers to the live node, so after this call it reads the standing pose
  // without a new lookup.
  Pose(c, p.state, 0.999f);
  EXPECT_NEAR(hips->position().y, 0.95f, 0.05f);
  EXPECT_GT(At(c, HumanBone::Head).y - hips->position().y, 0.45f);
  EXPECT_LT(std::max(At(c, HumanBone::LeftFoot).y, At(c, HumanBone::RightFoot).y), 0.15f);
}

// On the back the unit faces its feet; on the belly it faces its head.
INSTANTIATE_TEST_SUITE_P(Both, ShippedGetUp,
                         ::testing::Values(GetUpCase{"GetUp.GetUpFromBack", 1, -1},
                                           GetUpCase{"GetUp.GetUpFromBelly", -1, 1}));

TEST_F(ShippedAnimation, RideSitsAstrideAndVictoryRaisesTheArms) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  Pose(c, "Ride", 0);
  Vector3 hips = At(c, HumanBone::Hips);
  // The origin of a lower leg bone is the knee joint, so its offset from the hips shows how the
  // thigh lies.
  for (HumanBone knee : {HumanBone::LeftLowerLeg, HumanBone::RightLowerLeg}) {
    Vector3 k = At(c, knee);
    EXPECT_GT(k.z - hips.z, 0.3f) << "thighs forward";
    EXPECT_NEAR(k.y, hips.y, 0.25f);
  }
  // Right minus left without an absolute value, so crossed legs fail as well as closed ones.
  EXPECT_GT(At(c, HumanBone::RightLowerLeg).x - At(c, HumanBone::LeftLowerLeg).x, 0.35f) << "knees apart";
  Pose(c, "Victory", 0.25f);
  float head = At(c, HumanBone::Head).y;
  EXPECT_GT(At(c, HumanBone::LeftHand).y, head + 0.2f);
  EXPECT_GT(At(c, HumanBone::RightHand).y, head + 0.2f);
}

// Eleven poses across the clip, ends included, so a foot that lifts halfway through the idle is
// caught too.
TEST_F(ShippedAnimation, IdleKeepsTheFeetOnTheGround) {
  AnimationController* c = Rig("units/humanoid.json", "animation/controllers/soldier.json");
  for (int i = 0; i <= 10; i++) {
    Pose(c, "Idle", i / 10.0f);
    EXPECT_LT(At(c, HumanBone::LeftFoot).y, 0.15f);
    EXPECT_LT(At(c, HumanBone::RightFoot).y, 0.15f);
    EXPECT_GT(At(c, HumanBone::LeftFoot).y, 0.0f);
  }
}

TEST_F(ShippedAnimation, AnimalStandsOnFourHoovesAndCarriesASeat) {
  AnimationController* c = Rig("units/animal.json", "animation/controllers/animal.json");
  ASSERT_NE(c->node()->Find("Body/Frame/Seat"), nullptr);
  const char* legs[] = {"FrontLeft", "FrontRight", "BackLeft", "BackRight"};
  Pose(c, "Idle", 0);
  for (const char* leg : legs) {
    // For FrontLeft this gives Body/Frame/FrontLeftUpperLeg/FrontLeftLowerLeg/Hoof; the four legs
    // share that naming.
    std::string hoof = std::string("Body/Frame/") + leg + "UpperLeg/" + leg + "LowerLeg/Hoof";
    EXPECT_NEAR(At(c, hoof).y, 0.04f, 0.05f) << leg;
  }
  Vector3 head = At(c, "Body/Frame/Neck/Head");
  EXPECT_GT(head.z, 0.8f) << "facing +z";
  // The capsule's top is 0.5 above the Body node, so the node itself must be between 1.0 and 1.2
  // high.
  EXPECT_NEAR(At(c, "Body").y + 0.5f, 1.6f, 0.1f) << "the back (the body capsule's top)";
}

// Runs the same check for both sides, with side as the sign of x. The head's furthest swing and
// the hoof's greatest height are gathered separately, so they need not fall at the same moment.
TEST_F(ShippedAnimation, AnimalAttacksStrikeWithTheirOwnSide) {
  AnimationController* c = Rig("units/animal.json", "animation/controllers/animal.json");
  for (auto [state, side] : {std::pair{"Left", -1.0f}, std::pair{"Right", 1.0f}}) {
    SCOPED_TRACE(state);
    float headX = 0, hoof = 0;
    std::string leg = side < 0 ? "FrontLeft" : "FrontRight";
    for (int i = 0; i <= 20; i++) {
      Pose(c, state, i / 20.0f);
      // Keeps the most negative x for the left attack and the most positive for the right. A left
      // swing to -0.3 times -1 gives 0.3, above the limit of 0.2.
      headX = side < 0 ? std::min(headX, At(c, "Body/Frame/Neck/Head").x)
                       : std::max(headX, At(c, "Body/Frame/Neck/Head").x);
      hoof = std::max(hoof, At(c, "Body/Frame/" + leg + "UpperLeg/" + leg + "LowerLeg/Hoof").y);
    }
    EXPECT_GT(headX * side, 0.2f) << "the head swings to its side";
    EXPECT_GT(hoof, 0.7f) << "the striking hoof rears up";
  }
  Pose(c, "Dead", 1);
  EXPECT_LT(At(c, "Body").y, 0.7f);
  // An up axis along x in either direction passes, so it does not matter which side the animal
  // falls on.
  EXPECT_GT(std::fabs(c->node()->Find("Body/Frame")->up().x), 0.9f) << "lies on its side";
}

}  // namespace

}  // namespace volley
