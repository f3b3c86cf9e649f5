/*
 * Fetches a humanoid's components once in Create and does the common part of its death. Subclasses
 * call Create before their own setup, since it fills in GC, which Dead uses without a test; the
 * other components may be null and are tested.
 */
#include "units/character.h"

#include "flow/game_controller.h"
#include "flow/haptics.h"
#include "platform/animation/animation_controller.h"
#include "platform/core/trace.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/render/renderer.h"
#include "ragdoll/ragdoll_manager.h"

namespace volley {

Character::Character() : victoryAnimId(AnimationController::StringToHash("Victory")) {}

void Character::Create() {
  GC = GameController::Ins();
  RM = GetComponent<RagdollManager>();
  anim = GetComponent<AnimationController>();
  agent = GetComponent<NavMeshAgent>();
  propBlock = PropertyBlock();
  rend = node()->childCount() > 0 ? node()->GetChild(0)->object()->GetComponent<Renderer>() : nullptr;
  col = GetComponent<CapsuleCollider>();
  if (rend && bodyMaterial) rend->SetSharedMaterial(bodyMaterial);
}

void Character::Dead() {
  if (col) col->SetEnabled(false);
  ChangeColor();
  GC->haptics->HapticVibrate(1);
}

void Character::ChangeColor() {
  // A unit built without a body renderer has nothing to tint.
  if (!rend) return;
  // Other overrides already on the renderer survive the dead colour.
  rend->GetPropertyBlock(propBlock);
  // Tinting through the property block leaves the shared material alone, so living units that use
  // it keep their colour.
  propBlock.SetColor("_Color", deadColor);
  rend->SetPropertyBlock(propBlock);
}

}  // namespace volley
