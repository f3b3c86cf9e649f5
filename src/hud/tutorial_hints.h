// The hints that show the player what to do. Each steps a whole-degree
// angle once per frame and drives a position or an alpha with its sine or
// cosine, so the motion follows the frame rate, not the clock.
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"

class InterfaceRect;
class Text;

// A finger tracing a figure of eight lying on its side around where its
// rectangle stood; one figure takes 360 / angleSpeed frames.
class FingerPath : public Component {
  VOLLEY_COMPONENT(FingerPath)
 public:
  float xLength = 0;   // half-width, screen pixels on an overlay canvas
  float yLength = 0;   // half-height
  int angleSpeed = 5;  // degrees per frame
  int angleCos = 0;    // angle of the horizontal motion
  int angleSin = 0;    // angle of the vertical motion, stepped twice as fast

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  Ref<InterfaceRect> rt_;
  Vector2 startPos_;
};

// Swings its rectangle's anchored x between left and right, one swing
// there and back every 120 frames, starting in the middle toward right.
class XDragInstruct : public Component {
  VOLLEY_COMPONENT(XDragInstruct)
 public:
  float left = 0;
  float right = 0;

  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

  int counter() const { return counter_; }

 private:
  int counter_ = 0;
  Ref<InterfaceRect> rt_;
};

// Pulses its text between transparent and opaque every 72 frames, keeping
// the colour it had before its first frame.
class TextReminderScript : public Component {
  VOLLEY_COMPONENT(TextReminderScript)
 public:
  void BeforeFirstFrame() override;
  void EveryFrame() override;
  void Validate(FieldErrors& errors) const override;

 private:
  int angleSpeed_ = 5;
  int angleCounter_ = 0;
  Ref<Text> myText_;
  Color varCol_;
};
