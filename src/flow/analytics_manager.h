// Starts the analytics and social clients once per process and sends the
// level's progression events.
#pragma once

#include "platform/core/component.h"

namespace volley {

class AnalyticsManager : public Component {
  VOLLEY_COMPONENT(AnalyticsManager)

 public:
  static Ref<AnalyticsManager> inst;

  void Create() override;

  // Class-level: they need no live instance.
  static void GameStarted(int level);
  static void GameFinished(bool complete, int level);

 private:
  static void InitCallback();
  static void OnHideGame(bool isGameShown);
};

}  // namespace volley
