// Lines and trails: camera-facing ribbons in the world.
#pragma once

#include <deque>
#include <vector>

#include "platform/render/renderer.h"

namespace volley {

class LineRenderer : public Renderer {
  VOLLEY_COMPONENT(LineRenderer)
 public:
  std::vector<Vector3> positions;  // designer field; world space unless useWorldSpace is off
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1;
  Color startColor = Color::White();
  Color endColor = Color::White();
  bool useWorldSpace = true;

  int positionCount() const { return static_cast<int>(positions.size()); }
  // New positions start at the origin; shrinking drops the last ones.
  void SetPositionCount(int n);
  // Out-of-range indices are ignored (Get returns zero) and logged once.
  void SetPosition(int index, Vector3 p);
  Vector3 GetPosition(int index) const;
  void SetPositions(const std::vector<Vector3>& ps) { positions = ps; }
  // The same colour at both ends.
  Color color() const { return startColor; }
  void SetColor(Color c) { startColor = endColor = c; }
  // World position of point i.
  Vector3 WorldPosition(int index) const;
  Bounds bounds() const override;
  void Validate(FieldErrors& errors) const override;
};

// A fading ribbon behind a moving node. Points are sampled after animation
// every frame (headless too), so trails are deterministic and cost no GL.
class TrailRenderer : public Renderer {
  VOLLEY_COMPONENT(TrailRenderer)
 public:
  struct Point {
    Vector3 position;
    float born = 0;  // game time
  };
  float time = 0.3f;  // seconds a point lives
  float startWidth = 0.05f;
  float endWidth = 0;
  float widthMultiplier = 1;
  Color startColor = Color::White();
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.1f;
  bool emittingField = true;  // designer field "emitting"

  bool emitting() const { return emitting_; }
  void SetEmitting(bool e) { emitting_ = e; }
  void Clear() { points_.clear(); }
  int positionCount() const { return static_cast<int>(points_.size()); }
  // Oldest first; the node's current position is the newest when emitting.
  Vector3 GetPosition(int index) const;
  const std::deque<Point>& points() const { return points_; }
  // 1 for a new point, 0 for one about to vanish.
  float PointLife(int index) const;
  Bounds bounds() const override;

  void Create() override;
  void AfterAnimation() override;
  void Validate(FieldErrors& errors) const override;

 private:
  bool emitting_ = true;
  std::deque<Point> points_;
};

}  // namespace volley
