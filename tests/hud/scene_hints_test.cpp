/*
 * Loads scene 0 on a test engine and checks the hints and rising texts as that scene sets them up:
 * they let presses through, the menu hints move, and the texts wait out of view. SetUp loads the
 * scene before each test, and One then fetches the single component of a type.
 */
#include <gtest/gtest.h>

#include "hud/arrow_script.h"
#include "hud/finger_path.h"
#include "hud/plus_point_script.h"
#include "hud/x_drag_instruct.h"
#include "platform/core/scene.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

class SceneHintsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Scene::Load(0);
  }
  // A count other than one fails the test but does not stop it: the first match is still returned,
  // or null when there is none, so callers check the pointer before using it.
  template <class T>
  T* One() {
    auto all = Scene::FindObjectsOfType<T>();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all[0];
  }
};

// The menu hints lie over the field: a press on them must still start play.
TEST_F(SceneHintsTest, HintsAndRisingTextsNeverCatchThePointer) {
  std::vector<SceneObject*> roots;
  if (auto* f = One<FingerPath>()) roots.push_back(f->object());
  if (auto* p = One<PlusPointScript>()) roots.push_back(p->object());
  for (const char* name : {"Reminder", "PlayPrompt"})
    if (SceneObject* o = Scene::Find(name)) roots.push_back(o);
  // A missing object is skipped above, so this count is what reports it.
  ASSERT_EQ(roots.size(), 4u);
  for (SceneObject* root : roots)
    for (Graphic* g : root->GetComponentsInChildren<Graphic>(true))
      EXPECT_FALSE(g->raycastTarget) << g->object()->name << " under " << root->name;
}

TEST_F(SceneHintsTest, MenuHintsMoveWhileTheMenuShows) {
  FingerPath* finger = One<FingerPath>();
  ArrowScript* arrow = One<ArrowScript>();
  ASSERT_TRUE(finger && arrow);
  for (Component* c : {static_cast<Component*>(finger), static_cast<Component*>(arrow)})
    EXPECT_TRUE(c->isActiveAndEnabled()) << c->object()->name;
  Frames(1);
  // Start positions are taken after one frame and compared 18 frames later, so only movement
  // between the two counts.
  Vector3 f0 = finger->GetComponent<InterfaceRect>()->position();
  float y0 = arrow->node()->position().y;
  Frames(18);
  EXPECT_NE(finger->GetComponent<InterfaceRect>()->position(), f0);
  EXPECT_GT(arrow->node()->position().y, y0);
  // The arrow hangs over the enemies' side of the field.
  EXPECT_GT(arrow->node()->position().z, 30);
}

TEST_F(SceneHintsTest, RisingTextsRestOffScreen) {
  PlusPointScript* pp = PlusPointScript::Ins();
  ASSERT_EQ(pp, One<PlusPointScript>());
  Frames(1);
  ASSERT_GE(pp->textCount(), 2);
  // Parked texts keep a faint alpha, so they wait below the screen.
  for (int i = 0; i < pp->textCount(); i++) {
    auto* rect = pp->node()->GetChild(i)->object()->GetComponent<InterfaceRect>();
    ASSERT_NE(rect, nullptr);
    // Screen y grows upwards from 0 at the bottom edge, so a top edge under 0 puts the whole text
    // out of view.
    EXPECT_LT(rect->screenRect().max().y, 0) << "child " << i;
  }
}

}  // namespace

}  // namespace volley
