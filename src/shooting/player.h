// An archer; it joins PlayerManager's playerList at creation.
#pragma once

#include "units/character.h"

class Player : public Character {
  VOLLEY_COMPONENT(Player)

 public:
  void Create() override;
  void Victory();
};
