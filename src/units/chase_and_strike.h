// How a unit on the march closes with the archers, shared by soldiers and
// animals: straight at the archers' line, then, once within 5 units of it,
// at the nearest archer, and a strike once within reach. The unit says how
// fast it marches, how near it strikes, what it does as it moves on and
// how it swings.
#pragma once

namespace volley {

class NavMeshAgent;
class Node;
class PlayerManager;

class ChaseAndStrike {
 public:
  virtual ~ChaseAndStrike() = default;

  // Index into playerList; the level hands out each unit's formation place
  // first, the attack zone replaces it with the nearest archer's.
  int targetIdx = -1;
  int prvIdx = -1;

  // Has entered the attack zone at least once.
  bool engaged() const { return isAttack; }

 protected:
  ChaseAndStrike(float marchSpeed, float strikeDistance) : speed(marchSpeed), strikeDistance_(strikeDistance) {}
  ChaseAndStrike(const ChaseAndStrike&) = default;
  ChaseAndStrike& operator=(const ChaseAndStrike&) = default;

  // One frame of it, steering `agent` from where `self` stands; the
  // archers are looked at only once the zone is reached.
  void Chase(NavMeshAgent& agent, const Node& self, const PlayerManager* archers);
  // The archer struck is dead: pick again next frame.
  void PickAgain(NavMeshAgent* agent);

  // Just before the agent is given a new destination.
  virtual void MovingOn() {}
  // Within reach, stopped and turning to the archer.
  virtual void Strike() = 0;

  float speed;

 private:
  // The nearest archer's index into playerList, the lower on ties; -1
  // with none.
  virtual int GetCloseTargetIdx() const = 0;

  bool isAttack = false;
  float strikeDistance_;
};

}  // namespace volley
