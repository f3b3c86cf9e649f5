// Small scenes built in code for the physics tests.
#pragma once

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_server.h"
#include "support/engine_fixture.h"

namespace volley {

// Notes every trigger entry its object receives: who, in which frame, and
// where the two stood when it was heard.
class TriggerProbe : public Component {
  VOLLEY_COMPONENT(TriggerProbe)
 public:
  std::vector<std::string> entered;
  std::vector<long long> frames;
  std::vector<Vector3> ownPositions, otherPositions;
  void TriggerEnter(Collider& other) override {
    entered.push_back(other.object()->name);
    frames.push_back(Time::frameCount());
    ownPositions.push_back(node()->position());
    otherPositions.push_back(other.node()->position());
  }
};

class PhysicsTest : public EngineTest {
 protected:
  PhysicsServer* server() { return PhysicsServer::Get(); }
  // One frame of exactly one physics step.
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) engine->RunFrame(Time::kFixedStep);
  }
  SceneObject* Object(const std::string& name, Vector3 pos, SceneObject* parent = nullptr) {
    SceneObject* o = Scene::CreateObject(name);
    if (parent) o->node()->SetParent(parent->node(), false);
    o->node()->SetPosition(pos);
    return o;
  }
  BoxCollider* Box(SceneObject* o, Vector3 size, bool trigger = false) {
    auto* c = o->AddComponent<BoxCollider>();
    c->SetSize(size);
    c->SetTrigger(trigger);
    return c;
  }
  SphereCollider* Sphere(SceneObject* o, float radius, bool trigger = false) {
    auto* c = o->AddComponent<SphereCollider>();
    c->SetRadius(radius);
    c->SetTrigger(trigger);
    return c;
  }
  RigidBody* Body(SceneObject* o, bool kinematic, float mass = 1) {
    auto* b = o->AddComponent<RigidBody>();
    b->SetMass(mass);
    b->SetKinematic(kinematic);
    return b;
  }
  // A bar hung by the joint at its top from `from`, a unit below it;
  // kinematic until the test lets it go.
  SceneObject* HangingBar(RigidBody* from) {
    Vector3 at = from->node()->position() - Vector3(0, 1, 0);
    SceneObject* bar = Object("Bar", at);
    Box(bar, {0.2f, 1, 0.2f});
    Body(bar, true);
    auto* j = bar->AddComponent<CharacterJoint>();
    j->SetConnectedBody(from);
    j->SetAnchor({0, 1, 0});
    return bar;
  }
  // A 40 x 1 x 40 box whose top is at y = 0.
  SceneObject* Ground() {
    SceneObject* g = Object("Ground", {0, -0.5f, 0});
    Box(g, {40, 1, 40});
    return g;
  }
};

}  // namespace volley
