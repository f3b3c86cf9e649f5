// The primary pointer and key presses for the current frame. Screen pixels
// have (0, 0) at the lower-left corner, as the camera's conversions do.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace volley {

enum class Key { R, Escape, F11, Space, Other };

struct InputScript;

class Input {
 public:
  static bool PointerDown();  // pressed this frame
  static bool PointerHeld();  // held down
  static bool PointerUp();    // released this frame
  static Vector2 PointerPosition();
  static bool KeyPressed(Key k);  // pressed this frame

  // Backends feed events between frames; BeginFrame turns them into this frame's state.
  static void FeedPointerDown(Vector2 pos);
  static void FeedPointerMove(Vector2 pos);
  static void FeedPointerUp(Vector2 pos);
  static void FeedKey(Key k);
  static void BeginFrame();
  static void Reset();

  // Keeps every event with the frame that consumes it, so a played session
  // (window or bot) can be written as an input file and replayed headless.
  static void StartRecording(int screenWidth, int screenHeight);
  static bool recording();
  static void RecordFrameTime(long long frame, float seconds);
  static InputScript TakeRecording();
};

// Edges of the screen in pixels.
struct ScreenInsets {
  float top = 0, right = 0, bottom = 0, left = 0;
};

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int w, int h);
  // What the interface keeps clear of (a phone's notch, rounded corners);
  // none unless the host says so.
  static ScreenInsets safeArea();
  static void SetSafeArea(ScreenInsets insets);
};

// A scripted session: the screen size and timed events by frame number.
struct InputEvent {
  enum class Type { Down, Move, Up, KeyPress };
  long long frame = 0;
  Type type = Type::Move;
  Vector2 position;
  Key key = Key::Other;
};

struct InputScript {
  int screenWidth = 1080, screenHeight = 1920;
  std::vector<InputEvent> events;  // sorted by frame, stable
  // Optional real frame lengths of a recorded window session, frame 1
  // first; a headless replay uses them so it follows the same steps.
  std::vector<float> frameTimes;
  // How many frames the recorded session ran, so a replay ends where it
  // did; -1 when the file does not say.
  long long frames = -1;

  // Throws ContentError naming the file, line and field.
  static InputScript Load(const std::string& path);
  static InputScript Parse(const std::string& text, const std::string& shownName);
  std::string ToJson() const;
  // Feeds every event of `frame` to Input.
  void Feed(long long frame, size_t& cursor) const;
};

Key KeyFromName(const std::string& name, bool& ok);
std::string KeyName(Key k);

}  // namespace volley
