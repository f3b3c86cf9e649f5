#include "units/animal.h"

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "platform/core/fields.h"

VOLLEY_REGISTER(Animal) {}

void Animal::Create() { GameController::Ins()->EM->animalList.push_back(this); }
