// A fresh engine on the flow fixture scene: controller, panels, label,
// settings control, haptics, analytics and the arrow pool.
#pragma once

#include <string>

#include "flow/game_controller.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "support/engine_fixture.h"

namespace volley {

class FlowTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.contentDir = FixturePath("flow/content");
    return o;
  }
  // A run of the game: the scene loaded as the app does at start.
  void Launch() { Scene::Load(0); }
  // Presses and releases at `px` on the next frame.
  void TapNextFrame(Vector2 px) {
    Input::FeedPointerDown(px);
    Frames(1);
    Input::FeedPointerUp(px);
    Frames(1);
  }
  void PressR() {
    Input::FeedKey(Key::R);
    Frames(1);
  }
  void Play() {
    Input::FeedPointerDown(kEmpty);
    Frames(1);
    Input::FeedPointerUp(kEmpty);
  }
  static SceneObject* Obj(const std::string& path);
  std::vector<std::string> Warnings() const;

 public:
  // Screen points of the fixture's widgets (1080 x 1920).
  static constexpr Vector2 kBlocker{540, 960};  // "Untagged" image in the menu
  static constexpr Vector2 kHint{540, 1560};    // image tagged "Hint"
  static constexpr Vector2 kEmpty{100, 300};
};

}  // namespace volley
