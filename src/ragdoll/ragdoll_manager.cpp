/*
 * Switches a unit's bodies between kinematic and simulated and brings a fallen unit back to its
 * feet. BeforeFirstFrame lists the parts and nodes, and both ways into the ragdoll call it first.
 * After RagdollInFall the state waits until PhysicsStep finds the hips at rest and calls GetUp;
 * AfterAnimation then blends each frame until the state is Animated again. That blend relies on
 * the poses GetUp stores. Joint easing runs beside this, one routine per part.
 */
#include "ragdoll/ragdoll_manager.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/animation/animation_controller.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/core/time.h"
#include "platform/physics/physics.h"

namespace volley {

VOLLEY_REGISTER(RagdollManager) {}

namespace {
const int kRideHash = AnimationController::StringToHash("Ride");

bool OwnPart(const SceneObject* root, const SceneObject* o) { return o->instanceRoot() == root->instanceRoot(); }
}  // namespace

Quaternion UprightFromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a.SqrMagnitude() == 0 || b.SqrMagnitude() == 0) return Quaternion::Identity();
  // Opposite directions leave the turning axis open, and a turn about a horizontal one could
  // reverse the answer of CheckIfLieOnBack. Turning (-1, 0, 0) onto (1, 0, 0) about the vertical
  // takes (1, 0, 0.2) to (-1, 0, -0.2).
  if (Vector3::Dot(a, b) < -0.999999f) return Quaternion::AngleAxis(180.0f, Vector3::Up());
  return Quaternion::FromToRotation(a, b);
}

void RagdollManager::BeforeFirstFrame() {
  // RagdollIn or RagdollInFall may have run this already; a second pass would list every part
  // twice and make simulated bodies kinematic again.
  if (setUp_) return;
  setUp_ = true;
  SceneObject* root = object();
  _anim = GetComponent<AnimationController>();
  _hipsTransform = _anim ? _anim->GetBone(HumanBone::Hips) : nullptr;
  _hipsTransformRigid = _hipsTransform ? _hipsTransform->object()->GetComponent<RigidBody>() : nullptr;
  for (RigidBody* body : root->GetComponentsInChildren<RigidBody>(false)) {
    SceneObject* o = body->object();
    if (o == root || o->CompareTag("Sword") || !OwnPart(root, o)) continue;
    _rigids.emplace_back(body);
  }
  ActivateRagdollParts(false);
  std::vector<SceneObject*> tree;
  root->CollectHierarchy(tree, false);
  for (SceneObject* o : tree)
    if (OwnPart(root, o)) _transforms.emplace_back(o->node());
}

Collider* RagdollManager::PartCollider(const RigidComponent& part) const {
  SceneObject* o = part.RigidBody->object();
  if (auto* c = o->GetComponent<Collider>()) return c;
  Node* rot = o->node()->Find(o->name + "_ColliderRotator");
  return rot ? rot->object()->GetComponent<Collider>() : nullptr;
}

void RagdollManager::ActivateRagdollParts(bool activate) {
  for (const RigidComponent& part : _rigids) {
    if (Collider* c = PartCollider(part)) c->SetTrigger(!activate);
    if (activate) {
      part.RigidBody->SetKinematic(false);
      StartRoutine(FixTransformAndEnableJoint(part));
    } else {
      part.RigidBody->SetKinematic(true);
    }
  }
}

void RagdollManager::ApplyVelocity(Vector3 predieVelocity) {
  for (const RigidComponent& part : _rigids) part.RigidBody->SetVelocity(predieVelocity);
}

void RagdollManager::RagdollIn(Vector3 vel) {
  BeforeFirstFrame();  // a unit may die before its first frame
  ActivateRagdollParts(true);
  if (_anim) _anim->SetEnabled(false);
  ApplyVelocity(vel);
  // PhysicsStep needs this flag to get a unit up, so a rider that dies while waiting on the ground
  // stays down.
  isFallAnimal = false;
}

void RagdollManager::RagdollInFall(Vector3 vel) {
  BeforeFirstFrame();
  ActivateRagdollParts(true);
  if (_anim) {
    _anim->SetBool(kRideHash, false);
    _anim->SetEnabled(false);
  }
  _state = RagdollState::Ragdolled;
  ApplyVelocity(vel);
  RagdollOut();
}

void RagdollManager::RagdollOut() {
  if (_state == RagdollState::Ragdolled) _state = RagdollState::WaitStablePosition;
}

void RagdollManager::PhysicsStep() {
  // The hips body test also guards GetUp and its helpers, which use _hipsTransform unchecked.
  if (_state != RagdollState::WaitStablePosition || !_hipsTransformRigid) return;
  if (_hipsTransformRigid->velocity().Magnitude() < 0.1f && isFallAnimal) GetUp();
}

void RagdollManager::GetUp() {
  _ragdollingEndTime = Time::time();
  if (_anim) _anim->SetEnabled(true);
  _state = RagdollState::BlendToAnim;
  _storedHipsPositionPrivAnim = Vector3::Zero();
  _storedHipsPositionPrivBlend = Vector3::Zero();
  _storedHipsPosition = _hipsTransform->position();
  Vector3 h = _hipsTransform->position(), r = node()->position();
  Vector3 shift(h.x - r.x, GetDistanceToFloor(h.y - r.y), h.z - r.z);
  MoveNodeWithoutChildren(shift);
  // Local poses are read after the root has moved and turned, because that changes the hips' local
  // pose. Equal Priv and Stored values mean the blend skips a node until the animation changes it.
  for (TransformComponent& t : _transforms) {
    t.StoredRotation = t.PrivRotation = t.Transform->localRotation();
    t.StoredPosition = t.PrivPosition = t.Transform->localPosition();
  }
  if (_anim) _anim->Play(CheckIfLieOnBack() ? _animationGetUpFromBack : _animationGetUpFromBelly, 0, 0);
  ActivateRagdollParts(false);
}

// How far the root must move in y to stand on the highest surface below the hips, ignoring the
// unit's own colliders. With hits at 0 and 0.4 and the root at 1.0 it returns -0.6. Without a hit,
// currentY brings the root level with the hips.
float RagdollManager::GetDistanceToFloor(float currentY) {
  const float lowest = -std::numeric_limits<float>::max();
  float floor = lowest;
  for (const RaycastHit& hit : Physics::RaycastAll(_hipsTransform->position(), Vector3::Down())) {
    if (hit.node && hit.node->IsChildOf(node())) continue;
    floor = std::max(floor, hit.point.y);
  }
  if (std::fabs(floor - lowest) > std::numeric_limits<float>::denorm_min()) return floor - node()->position().y;
  return currentY;
}

void RagdollManager::MoveNodeWithoutChildren(Vector3 shiftPos) {
  Vector3 d = GetRagdollDirection();
  // The hips step back by the shift and the root then carries them forward again: root x 1, hips x
  // 3 and shift 2 give hips 1, then root 3 and hips 3.
  _hipsTransform->SetPosition(_hipsTransform->position() - shiftPos);
  node()->SetPosition(node()->position() + shiftPos);
  // With no horizontal direction to face, the unit keeps its facing.
  Vector3 f = node()->forward();
  Vector3 face = d.SqrMagnitude() > 0 ? d : Vector3(f.x, 0, f.z);
  if (face.SqrMagnitude() < 1e-12f) return;
  // Upright as well: a rider thrown from a leaning mount fell with its root
  // leaning, and would get up lying. The skeleton stays where it rests.
  Vector3 hipsAt = _hipsTransform->position();
  Quaternion hips = _hipsTransform->rotation();
  node()->SetRotation(Quaternion::LookRotation(face.Normalized(), Vector3::Up()));
  _hipsTransform->SetPositionAndRotation(hipsAt, hips);
}

// A unit on its back is to face from head to hips, one on its belly from hips to head. Without a
// head bone both points coincide, which MoveNodeWithoutChildren takes as no direction.
Vector3 RagdollManager::GetRagdollDirection() {
  Vector3 h = _hipsTransform->position();
  Node* head = _anim ? _anim->GetBone(HumanBone::Head) : nullptr;
  Vector3 e = head ? head->position() : h;
  Vector3 v = Vector3(h.x - e.x, 0, h.z - e.z).Normalized();
  return CheckIfLieOnBack() ? v : -v;
}

bool RagdollManager::CheckIfLieOnBack() {
  Node* left = _anim ? _anim->GetBone(HumanBone::LeftUpperLeg) : nullptr;
  Node* right = _anim ? _anim->GetBone(HumanBone::RightUpperLeg) : nullptr;
  if (!left || !right) return false;
  Vector3 l = left->position(), r = right->position(), h = _hipsTransform->position();
  Vector3 a(l.x - h.x, 0, l.z - h.z), b(r.x - h.x, 0, r.z - h.z);
  // A thigh right above the hips gives no direction; the sign test still decides.
  if (a.SqrMagnitude() < 1e-12f) return a.x * b.z - a.z * b.x < 0;
  // With the left thigh turned onto +x, c.z has the sign of a.x * b.z - a.z * b.x. For left (1, 0,
  // 1) and right (1, 0, -1), c is about (0, 0, -1.41), so the unit lies on its back.
  Quaternion q = UprightFromToRotation(a, Vector3::Right());
  Vector3 c = q * b;
  return c.z < 0;
}

void RagdollManager::AfterAnimation() {
  if (_state != RagdollState::BlendToAnim) return;
  float t0 = _ragdollingEndTime, t1 = t0 + RagdollToAnimBlendTime;
  float p = t1 == t0 ? 0.0f : Clamp01((Time::time() - t0) / (t1 - t0));
  float w = 1.0f - p;
  Vector3 P = _hipsTransform->position();
  // A position other than the one last written means the controller posed the hips this frame;
  // otherwise the earlier animated position is kept, or the blend would feed on its own output. At
  // 0.1 s w is 0.8, so a stored height of 0.2 and an animated 1.0 give 0.36.
  if (_storedHipsPositionPrivBlend != P) _storedHipsPositionPrivAnim = P;
  Vector3 A = _storedHipsPositionPrivAnim, S = _storedHipsPosition;
  _storedHipsPositionPrivBlend = A + (S - A) * Clamp01(w);
  _hipsTransform->SetPosition(_storedHipsPositionPrivBlend);
  for (TransformComponent& t : _transforms) {
    Quaternion L = t.Transform->localRotation();
    if (t.PrivRotation != L) {
      t.PrivRotation = Quaternion::Slerp(L, t.StoredRotation, w);
      t.Transform->SetLocalRotation(t.PrivRotation);
    }
    Vector3 Q = t.Transform->localPosition();
    if (t.PrivPosition != Q) {
      t.PrivPosition = Vector3::Slerp(Q, t.StoredPosition, w);
      t.Transform->SetLocalPosition(t.PrivPosition);
    }
  }
  // True only when w is exactly 0, so the state changes after a frame that has written the
  // animation's pose unmixed.
  if (std::fabs(w) < std::numeric_limits<float>::denorm_min()) _state = RagdollState::Animated;
}

Routine RagdollManager::FixTransformAndEnableJoint(RigidComponent joint) {
  CharacterJoint* j = joint.Joint;
  // Auto configuration stays off while an ease runs, so a second switch to the ragdoll in that
  // time starts no competing ease.
  if (!j || !j->autoConfigureConnectedAnchor()) co_return;
  SoftJointLimit highTwistLimit = j->highTwistLimit(), lowTwistLimit = j->lowTwistLimit();
  SoftJointLimit swing1Limit = j->swing1Limit(), swing2Limit = j->swing2Limit();
  SoftJointLimit curHighTwistLimit = highTwistLimit, curLowTwistLimit = lowTwistLimit;
  SoftJointLimit curSwing1Limit = swing1Limit, curSwing2Limit = swing2Limit;
  const float aTime = 0.3f;
  Vector3 startConPosition;
  if (RigidBody* connected = j->connectedBody()) {
    Node* cn = connected->node();
    startConPosition = cn->InverseTransformVector(j->node()->position() - cn->position());
  }
  j->SetAutoConfigureConnectedAnchor(false);
  float t = 0;
  auto ease = [&] {
    Vector3 a = startConPosition, b = joint.ConnectedAnchorDefault;
    j->SetConnectedAnchor({Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)});
    // Limits start almost fully open and close toward the designed ones: at t 0.5 a high twist of
    // 20 stands at 98.5, a low twist of -20 at -98.5.
    curHighTwistLimit.limit = Lerp(177, highTwistLimit.limit, t);
    curLowTwistLimit.limit = Lerp(-177, lowTwistLimit.limit, t);
    curSwing1Limit.limit = Lerp(177, swing1Limit.limit, t);
    curSwing2Limit.limit = Lerp(177, swing2Limit.limit, t);
    j->SetHighTwistLimit(curHighTwistLimit);
    j->SetLowTwistLimit(curLowTwistLimit);
    j->SetSwing1Limit(curSwing1Limit);
    j->SetSwing2Limit(curSwing2Limit);
  };
  ease();
  co_await WaitFrame{};
  for (;;) {
    t += Time::deltaTime() / aTime;
    if (t < 1) {
      ease();
      co_await WaitFrame{};
      continue;
    }
    j->SetConnectedAnchor(joint.ConnectedAnchorDefault);
    // One physics step runs with the designed anchor before auto configuration returns and the
    // exact limits replace the last eased ones.
    co_await WaitPhysicsStep{};
    j->SetAutoConfigureConnectedAnchor(true);
    j->SetHighTwistLimit(highTwistLimit);
    j->SetLowTwistLimit(lowTwistLimit);
    j->SetSwing1Limit(swing1Limit);
    j->SetSwing2Limit(swing2Limit);
    co_return;
  }
}

}  // namespace volley
