#include "units/chase_and_strike.h"

#include <cmath>

#include "level/player_manager.h"
#include "platform/core/time.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "shooting/player.h"

namespace volley {

namespace {
constexpr float kAttackZone = 5;
}  // namespace

void ChaseAndStrike::Chase(NavMeshAgent& agent, const Node& self, const PlayerManager* archers) {
  Vector3 p = self.position();
  if (std::fabs(0 - p.z) < kAttackZone) {
    if (!isAttack) {
      targetIdx = GetCloseTargetIdx();
      isAttack = true;
    }
  } else if (!isAttack) {
    MovingOn();
    agent.SetDestination(p + Vector3(0, 0, -1) * speed);
    return;
  }

  if (targetIdx == -1) {
    targetIdx = GetCloseTargetIdx();
    return;
  }
  const std::vector<Player*>& list = archers->playerList;
  if (targetIdx >= static_cast<int>(list.size())) return;
  Vector3 target = list[static_cast<size_t>(targetIdx)]->node()->position();
  if (Vector3::Distance(target, p) < strikeDistance_) {
    agent.SetStopped(true);
    // One that came to stand here without running up (a rider thrown off
    // next to an archer) would otherwise swing facing wherever it stood.
    agent.TurnToward(target, Time::deltaTime());
    Strike();
    return;
  }
  // The stopped flag stays as the strike left it until the kill, unless
  // the unit's moving on clears it.
  MovingOn();
  agent.SetDestination(target);
}

void ChaseAndStrike::PickAgain(NavMeshAgent* agent) {
  targetIdx = -1;
  if (agent && agent->enabled()) agent->SetStopped(false);
}

}  // namespace volley
