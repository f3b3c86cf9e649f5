/*
 * Plays a small burst effect built from JSON and checks its parts frame by frame: a fading flash,
 * a spark thrown outward, a growing flat ring and a label that must not move. The fixture builds
 * the effect, wakes it and hides it, so a test starts from Play, which takes a place and a size.
 * The tests then step frames and read the children by index, so the order of the children in the
 * JSON matters. Between them they cover a full run, a restart in the middle of a run and the
 * effect's independence from the shared random numbers.
 */
#include <gtest/gtest.h>

#include "hud/burst_effect.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/render/renderer.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class BurstEffectTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    JsonDoc doc;
    auto made = BuildSceneText(doc, R"({"objects": [{
      "name": "Burst",
      "components": [{"type": "BurstEffect", "duration": 0.5, "centre": [0, 1, 0], "flashTime": 0.5,
                      "sparkSpeed": 6, "gravity": 12, "ringGrowth": 3}],
      "children": [
        {"name": "Flash", "position": [0, 1, 0], "components": [{"type": "MeshRenderer", "mesh": "sphere", "color": [1, 1, 1, 0.8]}]},
        {"name": "Spark0", "position": [0.3, 1, 0], "scale": [0.2, 0.2, 0.2], "components": [{"type": "MeshRenderer", "color": "#FF8000"}]},
        {"name": "Ring", "position": [0, 0.03, 0], "scale": [1, 0.01, 1], "components": [{"type": "MeshRenderer", "mesh": "cylinder", "color": [1, 1, 1, 0.6]}]},
        {"name": "Label", "position": [0, 5, 0]}
      ]}]})");
    burst = made[0]->GetComponent<BurstEffect>();
    Scene::Awaken(made, true);  // the parts' creation moments give them their colours
    // Hidden before the test starts, so an active object after Play proves that Play itself
    // switched it on.
    made[0]->SetActive(false);
  }
  Node* Part(int i) { return burst->node()->GetChild(i); }
  float Alpha(int i) { return Part(i)->object()->GetComponent<Renderer>()->drawColor().a; }
  BurstEffect* burst = nullptr;
};

TEST_F(BurstEffectTest, FlashFadesSparksFlyOutAndTheEffectSwitchesItselfOff) {
  burst->Play({4, 0, 7}, 1);
  EXPECT_TRUE(burst->object()->activeSelf());
  EXPECT_FLOAT_EQ(Alpha(0), 0.8f);
  EXPECT_FLOAT_EQ(Part(1)->localPosition().x, 0.3f);
  float lastAlpha = Alpha(0), lastOut = 0.3f, lastRing = 1;
  int frames = 0;
  // The cap of 100 makes an effect that never ends fail the frame count below instead of hanging
  // the test.
  while (burst->playing() && frames < 100) {
    Frames(1);
    frames++;
    // The frame that ends the run is counted but its parts are not compared, since the checks
    // below hold for a burst still playing.
    if (!burst->playing()) break;
    // Once the flash has reached zero it cannot fall further, so a strict decrease is asked for
    // only while the last alpha was above zero.
    if (lastAlpha > 0) {
      EXPECT_LT(Alpha(0), lastAlpha);
    }
    EXPECT_GE(Alpha(0), 0);
    EXPECT_GT(Part(1)->localPosition().x, lastOut);
    EXPECT_GE(Part(1)->localPosition().y, 0.05f - 1e-6f);  // sparks stop at the ground
    EXPECT_GT(Part(2)->localScale().x, lastRing);
    EXPECT_FLOAT_EQ(Part(2)->localScale().y, 0.01f);  // the ring stays flat
    lastAlpha = Alpha(0);
    lastOut = Part(1)->localPosition().x;
    lastRing = Part(2)->localScale().x;
  }
  EXPECT_EQ(frames, 30);  // 0.5 s at 60 frames a second
  EXPECT_FALSE(burst->object()->activeSelf());
  EXPECT_FLOAT_EQ(Part(3)->localPosition().y, 5);  // not a part: left alone
  EXPECT_FLOAT_EQ(burst->node()->position().x, 4);
}

TEST_F(BurstEffectTest, ReplayingRestartsAtTheNewPlaceAndSize) {
  burst->Play({0, 0, 0}, 1);
  Frames(10);
  burst->Play({-2, 0, 3}, 2);
  EXPECT_FLOAT_EQ(burst->age(), 0);
  EXPECT_FLOAT_EQ(burst->node()->position().z, 3);
  EXPECT_FLOAT_EQ(Part(1)->localPosition().x, 0.6f);  // rest place, twice as far out
  EXPECT_FLOAT_EQ(Alpha(0), 0.8f);
}

// Effects play inside the game's frames; they must not draw on the game's
// random numbers, or showing one would change what happens next.
TEST_F(BurstEffectTest, PlayingDrawsNoRandomNumber) {
  // The first draw after seeding gives the expected number. After the same seed, a draw by Play or
  // by any of the 40 frames, which outlast the 30-frame run, would shift the sequence and the last
  // check would read a later number.
  Random::Seed(7);
  float expected = Random::Range(0.0f, 1.0f);
  Random::Seed(7);
  burst->Play({0, 0, 0}, 1);
  Frames(40);
  EXPECT_FLOAT_EQ(Random::Range(0.0f, 1.0f), expected);
}

}  // namespace

}  // namespace volley
