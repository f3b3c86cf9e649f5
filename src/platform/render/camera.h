// The perspective camera and its conversions between screen pixels,
// viewport coordinates and the world. The conversions use the logical screen
// size (Screen::width/height), so they work headless. Screen and viewport
// (0, 0) is the lower-left corner; z is the depth along the camera's forward
// axis in world units.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class DepthTextureMode { None, Depth };
const std::vector<std::pair<const char*, DepthTextureMode>>& EnumNames(DepthTextureMode*);

class Camera : public Component {
  VOLLEY_COMPONENT(Camera)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.62f, 0.80f, 0.95f, 1};  // the sky's top colour
  DepthTextureMode depthTextureMode = DepthTextureMode::None;

  ~Camera() override;
  // The enabled camera tagged "MainCamera", else the first camera enabled.
  static Camera* main();

  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;
  Ray ViewportPointToRay(Vector3 viewport) const;

  // GL conventions: the camera looks down -z in view space.
  Matrix4 worldToCameraMatrix() const;

  // Added to the camera's position when the scene is drawn and nowhere else,
  // so a shake moves the picture but not the rays the game aims with.
  Vector3 drawOffset;
  Matrix4 drawWorldToCameraMatrix() const;
  Matrix4 projectionMatrix() const;

  void Validate(FieldErrors& errors) const override;
  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace volley
