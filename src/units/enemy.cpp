#include "units/enemy.h"

#include "flow/game_controller.h"
#include "level/enemy_manager.h"
#include "platform/core/fields.h"
#include "platform/core/trace.h"

VOLLEY_REGISTER(Enemy) {}

void Enemy::Create() {
  Character::Create();
  GC->EM->enemyList.push_back(this);
}

void Enemy::Victory() { Trace::Event("victory", {{"unit", name()}, {"side", "enemy"}}); }
