/*
 * Turns the scene's canvases into one ordered list of graphics, used for both drawing and hit
 * testing, and turns pointer input into button clicks. Canvases() picks the root canvases, Collect
 * walks each tree parent first, and RaycastAll filters that walk and reverses it. ProcessPointer
 * looks up the topmost button at the press and again at the release, keeping the held one in a
 * single static PointerState. InterfaceServer clears that state when it is built, destroyed or
 * told of a loaded scene.
 */
#include "platform/interface/interface.h"

#include <algorithm>

#include "platform/core/component_type.h"
#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/interface/overlay.h"
#include "platform/render/render_server.h"

namespace volley {

namespace {
struct PointerState {
  long long lastFrame = -1;
  Ref<Button> pressed;
};
PointerState& Pointer() {
  static PointerState s;
  return s;
}

bool IsRootCanvas(const Canvas* c) {
  // The walk starts at the parent, so a canvas does not rule itself out. A nested canvas is
  // reached through its root's tree; listing it as well would collect its graphics twice.
  for (const SceneObject* p = c->object()->parent(); p; p = p->parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

void Collect(SceneObject* o, std::vector<Graphic*>& out) {
  // An inactive object cuts off its whole subtree; a disabled graphic drops only itself.
  if (!o->activeInHierarchy()) return;
  for (Component* c : o->components())
    if (auto* g = dynamic_cast<Graphic*>(c); g && g->Alive() && g->enabled()) out.push_back(g);
  for (Node* child : o->node()->children()) Collect(child->object(), out);
}

Button* TopButton(Vector2 pos) {
  std::vector<InterfaceHit> hits;
  Interface::RaycastAll(pos, hits);
  // Only the front hit counts, so a raycast target without a button blocks the buttons beneath it.
  return hits.empty() ? nullptr : Interface::ButtonOf(hits.front());
}
}  // namespace

std::vector<Canvas*> Interface::Canvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : Scene::FindObjectsOfType<Canvas>())
    if (c->enabled() && IsRootCanvas(c)) out.push_back(c);
  // Stable: equal sort orders keep creation order.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

std::vector<Graphic*> Interface::DrawOrder() {
  std::vector<Graphic*> out;
  for (Canvas* c : Canvases()) Collect(c->object(), out);
  return out;
}

void Interface::RaycastAll(Vector2 screenPx, std::vector<InterfaceHit>& out) {
  out.clear();
  std::vector<Graphic*> order;
  std::vector<Canvas*> canvases = Canvases();
  for (Canvas* c : canvases) {
    // The list is shared by all canvases, so depth runs on: after a first canvas of 3 graphics,
    // the next one starts at depth 3.
    size_t from = order.size();
    Collect(c->object(), order);
    for (size_t i = from; i < order.size(); i++)
      if (order[i]->raycastTarget && order[i]->rect() && order[i]->rect()->Contains(screenPx))
        out.push_back({order[i]->object(), order[i], c, static_cast<int>(i)});
  }
  std::reverse(out.begin(), out.end());
}

std::vector<InterfaceHit> Interface::RaycastAll(Vector2 screenPx) {
  std::vector<InterfaceHit> out;
  RaycastAll(screenPx, out);
  return out;
}

Button* Interface::ButtonOf(const InterfaceHit& hit) {
  return hit.object ? hit.object->GetComponentInParent<Button>() : nullptr;
}

void Interface::ProcessPointer() {
  PointerState& s = Pointer();
  if (s.lastFrame == Time::frameCount()) return;
  s.lastFrame = Time::frameCount();
  Vector2 pos = Input::PointerPosition();
  auto usable = [](Button* b) { return b && b->interactable && b->isActiveAndEnabled(); };
  // A pressed button hidden or disabled while held forgets the press.
  if (s.pressed && !usable(s.pressed.get())) {
    s.pressed->pressed_ = false;
    s.pressed.reset();
  }
  if (Input::PointerDown()) {
    if (s.pressed) s.pressed->pressed_ = false;
    s.pressed.reset();
    Button* b = TopButton(pos);
    if (usable(b)) {
      s.pressed = b;
      b->pressed_ = true;
    }
  }
  if (Input::PointerUp() && s.pressed) {
    // The press is cleared before Click, so the bound code runs with no button held. Press and
    // release in one frame still click, as both blocks run.
    Button* b = s.pressed.get();
    b->pressed_ = false;
    s.pressed.reset();
    if (TopButton(pos) == b) b->Click();
  }
}

void Interface::ResetPointer() {
  // The flag lives on the button, so it must be cleared before the reference to it is lost.
  if (Pointer().pressed) Pointer().pressed->pressed_ = false;
  Pointer() = PointerState{};
}

InterfaceServer::InterfaceServer(RenderServer* render) : render_(render) {
  Interface::ResetPointer();
  if (render_) {
    overlay_ = std::make_unique<OverlayRenderer>();
    render_->AddOverlayPass(overlay_.get());
  }
}

// render_ is only compared with the current server before use, never followed when they differ.
InterfaceServer::~InterfaceServer() {
  // The render server may have gone first at shutdown.
  if (render_ && overlay_ && RenderServer::Get() == render_) render_->RemoveOverlayPass(overlay_.get());
  if (overlay_) overlay_->Abandon(RenderServer::Get() != render_);
  Interface::ResetPointer();
}

void InterfaceServer::SceneLoaded() { Interface::ResetPointer(); }

int InterfaceServer::lastDrawCalls() const { return overlay_ ? overlay_->lastDrawCalls() : 0; }

namespace {
const bool kRegistered = RegisterServerFactory("interface", 110, [](const EngineOptions&) -> std::unique_ptr<Server> {
  return std::make_unique<InterfaceServer>(RenderServer::Get());
});
}  // namespace

}  // namespace volley
