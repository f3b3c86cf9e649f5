#include "units/character.h"

#include "flow/game_controller.h"
#include "flow/haptics.h"

void Character::Create() { GC = GameController::Ins(); }

void Character::Dead() { GC->haptics->HapticVibrate(1); }
