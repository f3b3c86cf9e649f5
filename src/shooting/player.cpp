#include "shooting/player.h"

#include "level/player_manager.h"
#include "platform/core/fields.h"
#include "platform/core/trace.h"

VOLLEY_REGISTER(Player) {}

void Player::Create() {
  Character::Create();
  Singleton<PlayerManager>::Ins()->playerList.push_back(this);
}

void Player::Victory() { Trace::Event("victory", {{"unit", name()}, {"side", "player"}}); }
