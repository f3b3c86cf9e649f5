// Shows where a volley will land. While the finger draws: one marker per
// archer at the point the release will give it (the path resampled as the
// volley will resample it, archer i on point i mod M), with the part of the
// line that no archer will use left dim and a ring per lap when there are
// more archers than points. After the release: a marker at each arrow's
// target until that arrow lands.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace volley {

class Arrow;
class DrawManager;
class LineRenderer;
class Node;
class Player;
class PlayerManager;

class AimMarkers : public Component {
  VOLLEY_COMPONENT(AimMarkers)
 public:
  Ref<SceneObject> marker;        // template of an archer's landing marker
  Ref<SceneObject> targetMarker;  // template of a flying arrow's marker
  Ref<LineRenderer> usedLine;     // drawn over the path where archers will land
  float lapGrowth = 0.5f;         // extra size of each lap's ring, times the marker

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  // For tests and pictures: the markers shown now, in archer order.
  int shownAimMarkers() const { return shownAim_; }
  Vector3 aimMarkerPosition(int i) const;
  float aimMarkerScale(int i) const;
  int shownTargetMarkers() const;
  // The targets shown, in no set order.
  void TargetPositions(std::vector<Vector3>& out) const;

 private:
  struct Target {
    Ref<Arrow> arrow;
    Ref<Player> owner;
    bool seenFlying = false;
    bool used = false;
  };

  void ShowDrawing();
  void HideAim();
  void TakeVolley();
  void FollowTargets();
  Node* MakeMarker(const Ref<SceneObject>& from, std::vector<Node*>& pool);
  void Place(Node* n, Vector3 at, int lap);

  DrawManager* DM = nullptr;
  PlayerManager* PM = nullptr;
  std::vector<Vector3> points_;  // the drawn path resampled, reused every frame
  std::vector<int> toward_;
  std::vector<Node*> aim_;
  std::vector<Node*> targetNodes_;
  std::vector<Target> targets_;  // parallel to targetNodes_
  int shownAim_ = 0;
};

}  // namespace volley
