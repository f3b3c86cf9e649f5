// Scenes for the navigation tests, built in code.
#pragma once

#include "platform/core/scene.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/nav_mesh_source.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_server.h"
#include "support/engine_fixture.h"

namespace volley {

class NavTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    server = NavigationServer::Get();
    ASSERT_TRUE(server);
  }

  // A flat quad of ground (x, z size) centred at `center`.
  SceneObject* Ground(Vector3 center = {0, 0, 20}, Vector2 size = {40, 80}) {
    SceneObject* o = Scene::CreateObject("Ground");
    o->node()->SetPosition(center);
    auto* s = o->AddComponent<NavMeshSource>();
    s->shape = NavSourceShape::Quad;
    s->size = Vector3(size.x, 0, size.y);
    return o;
  }
  SceneObject* Box(Vector3 center, Vector3 size, const char* name = "Box") {
    SceneObject* o = Scene::CreateObject(name);
    o->node()->SetPosition(center);
    o->AddComponent<NavMeshSource>()->size = size;
    return o;
  }
  NavMeshSurface* Surface() {
    if (!surface) surface = Scene::CreateObject("NavMesh")->AddComponent<NavMeshSurface>();
    return surface;
  }
  bool Build() { return Surface()->BuildNavMesh(); }
  // The agent joins with these settings already in place.
  NavMeshAgent* Agent(Vector3 at, float radius = 0.4f, float speed = 3.5f, const char* name = "Agent") {
    SceneObject* o = Scene::CreateObject(name);
    o->node()->SetPosition(at);
    o->SetActive(false);
    auto* a = o->AddComponent<NavMeshAgent>();
    a->radius = radius;
    a->speed = speed;
    a->acceleration = 20;
    o->SetActive(true);
    return a;
  }
  Vector3 Pos(const NavMeshAgent* a) const { return a->node()->position(); }
  static float Flat(Vector3 a, Vector3 b) {
    Vector3 d = a - b;
    d.y = 0;
    return d.Magnitude();
  }
  // Runs frames until `done` or `limit` frames; returns the frames run.
  template <class F>
  int RunUntil(F done, int limit) {
    for (int i = 0; i < limit; i++) {
      if (done()) return i;
      Frames(1);
    }
    return limit;
  }

  NavigationServer* server = nullptr;
  NavMeshSurface* surface = nullptr;
};

}  // namespace volley
