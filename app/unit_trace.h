// Where the units stand, for testers and outside tools that follow a level
// without the pictures: every N frames one "unit" trace line per living
// unit and one per arrow in flight. A unit that died since the last such
// frame gets one last line in the state "dead", then no more.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace volley {

class UnitTrace {
 public:
  explicit UnitTrace(int every) : every_(every) {}
  // After each frame; writes on frames whose number is a multiple of N.
  void AfterFrame();

  struct Line {
    std::string kind;  // archer, soldier, heavy, horse, bear or arrow
    std::string side;  // player or enemy
    int index = 0;     // place in its formation as the level set it up
    float x = 0, z = 0;
    std::string state;  // advancing, fighting, thrown, lying, dead; flying for arrows
  };
  // This frame's lines, in the order they are written.
  std::vector<Line> Collect();

 private:
  struct Seen {
    Ref<Component> unit;
    Line last;
  };
  // A new scene starts afresh; the first full list of archers is kept.
  void Follow();

  int every_;
  int loadSeen_ = -1;
  std::vector<Ref<Component>> archers_;  // the formation of the first frame
  std::vector<Seen> living_;
};

}  // namespace volley
