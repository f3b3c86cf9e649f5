// Shows where a volley will land. While the finger draws: one marker per
// archer at the point the release will give it (the path resampled as the
// volley will resample it, archer i on point i mod M), with the part of the
// line that no archer will use left dim and a ring per lap when there are
// more archers than points (growing for the first few laps only, so a short
// path for a big squad keeps small rings, not a blob). After the release: a
// marker at each arrow's target until that arrow lands, then the drawn path
// fades. While no archer holds an arrow the path is drawn dimmed with no
// landing points, and a stroke lifted then, which fires nothing, flashes
// its path red as it goes.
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
  Ref<SceneObject> marker;                     // template of an archer's landing marker
  Ref<SceneObject> targetMarker;               // template of a flying arrow's marker
  Ref<LineRenderer> usedLine;                  // drawn over the path where archers will land
  float lapGrowth = 0.5f;                      // extra size of each lap's ring, times the marker
  int maxLaps = 2;                             // laps past this share the outermost ring
  float fadeTime = 0.5f;                       // seconds the path takes to fade once the volley is down
  Color unreadyTint{0.5f, 0.5f, 0.55f, 0.5f};  // the path while no archer holds an arrow
  Color failTint{1, 0.3f, 0.25f, 1};           // the path of a stroke that fired nothing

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
  // Whether any living archer holds an arrow, so a lift now would fire.
  bool SquadReady() const;
  // The tint the drawn paths have now (white: as their material).
  Color pathTint() const { return tint_; }

 private:
  struct Target {
    Ref<Arrow> arrow;
    Ref<Player> owner;
    bool seenFlying = false;
    bool used = false;
  };

  void ShowDrawing();
  void HideAim();
  int TakeVolley();  // the arrows it marked
  void FollowTargets();
  void StartFade(Color from, float seconds);
  void SetTint(Color c);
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
  LineRenderer* drawnLine_ = nullptr;  // the drawing's own, whole line
  Color drawnColor_;                   // its colour as the scene set it
  Color tint_ = Color::White();
  Color fadeFrom_;
  float fadeLeft_ = 0, fadeSpan_ = 0;
  bool awaitingLanding_ = false;
};

}  // namespace volley
