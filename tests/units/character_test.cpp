/*
 * Checks what the shared humanoid base does at a death and which material a body wears. The field
 * is loaded and run for one frame, but play is not started, so units stay as placed. The death
 * test puts down two copies of one template and kills one: whatever also changes on the other was
 * done to something they share.
 */
#include <gtest/gtest.h>

#include "platform/physics/collider.h"
#include "platform/render/renderer.h"
#include "shooting/shooting_fixture.h"
#include "units/enemy.h"

namespace volley {

namespace {

class CharacterTest : public ShootingTest {
 protected:
  // The base SetUp has to come first, because Launch and Frames need the engine it builds.
  void SetUp() override {
    ShootingTest::SetUp();
    Launch();
    Frames(1);
  }
};

// Both humanoid kinds share the base: the archer and the soldier fixture.
class CharacterDeath : public CharacterTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CharacterDeath, TurnsOffTheColliderAndTintsOnlyThisBody) {
  SceneObject* tmpl = Fixture(GetParam());
  Character* a = Place(tmpl, {0, 0, 0}, "First")->GetComponent<Character>();
  Character* b = Place(tmpl, {2, 0, 0}, "Second")->GetComponent<Character>();
  ASSERT_TRUE(a && b);
  Renderer* ra = a->bodyRenderer();
  Renderer* rb = b->bodyRenderer();
  ASSERT_TRUE(ra && rb);
  // The body renderer is the one on the unit's first child.
  EXPECT_EQ(ra->object(), a->node()->GetChild(0)->object());
  Color before = rb->drawColor();
  // If the two colours were equal, the tint checks below would pass without any tint.
  ASSERT_NE(before, a->deadColor);
  // Set before the death to show that the tint is added to the renderer's overrides and does not
  // replace them.
  ra->SetPropertyOverride("_EmissionColor", Color(0.1f, 0.2f, 0.3f, 1));
  // The setting is static and could carry over from another test, so it is turned on here.
  GameController::Vibration = true;
  size_t haptics = TraceEvents("haptic").size();

  // The qualified call runs the base part alone, whatever the archer or soldier adds to it. That
  // is why `isDead` is still false below.
  a->Character::Dead();

  EXPECT_FALSE(a->bodyCollider()->enabled());
  EXPECT_TRUE(b->bodyCollider()->enabled());
  EXPECT_EQ(ra->drawColor(), a->deadColor);
  EXPECT_EQ(ra->propertyBlock().GetColor("_EmissionColor"), Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(rb->drawColor(), before);
  // The shared material is left alone.
  EXPECT_EQ(ra->sharedMaterial(), rb->sharedMaterial());
  // Had the tint gone into the shared material, every unit wearing it would change colour.
  EXPECT_NE(ra->sharedMaterial()->color(), a->deadColor);
  EXPECT_FALSE(a->isDead);
  std::vector<Json> felt = TraceEvents("haptic");
  ASSERT_EQ(felt.size(), haptics + 1);
  EXPECT_EQ(felt.back()["kind"], "light");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CharacterDeath, ::testing::Values("archer_still.json", "soldier.json"));

TEST_F(CharacterTest, TheBodyMaterialFieldDressesTheSharedHumanoid) {
  Character* archer = Place(Fixture("archer_still.json"), {0, 0, 0}, "Archer")->GetComponent<Character>();
  Character* soldier = Place(Fixture("soldier.json"), {2, 0, 0}, "Soldier")->GetComponent<Character>();
  // Without this check a null field would make the comparison below meaningless.
  ASSERT_TRUE(archer->bodyMaterial);
  EXPECT_EQ(archer->bodyRenderer()->sharedMaterial(), archer->bodyMaterial);
  // Without the field the humanoid keeps the material it was made with.
  EXPECT_EQ(soldier->bodyMaterial, nullptr);
  Renderer* shared =
      Content::LoadTemplate("units/humanoid.json")->node()->GetChild(0)->object()->GetComponent<Renderer>();
  ASSERT_TRUE(shared->materialField);
  EXPECT_EQ(soldier->bodyRenderer()->sharedMaterial(), shared->materialField);
}

}  // namespace

}  // namespace volley
