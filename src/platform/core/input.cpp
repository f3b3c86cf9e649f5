/*
 * Turns queued pointer and key events into one steady input state per frame, and records, writes,
 * loads and replays such events as JSON scripts. The Input feed calls append to a shared queue;
 * BeginFrame drains it in arrival order into file-level state, which the query methods read until
 * the next BeginFrame. While recording is on, the same drain copies events into a script that
 * TakeRecording hands over and ToJson writes out. A loaded script goes the other way: its Feed
 * refills the queue, so it has to run before the BeginFrame of the frame it serves.
 */
#include "platform/core/input.h"

#include <algorithm>

#include "platform/core/json.h"
#include "platform/core/time.h"

namespace volley {

namespace {
// Carries no frame number, because that is not known until BeginFrame consumes the event. `key` is
// filler for pointer events, and `pos` for key presses.
struct Pending {
  InputEvent::Type type;
  Vector2 pos;
  Key key;
};
std::vector<Pending> gPending;
// gDown and gUp are edges that last one frame; gHeld is a level that carries over until a release
// or Reset.
bool gDown = false, gHeld = false, gUp = false;
Vector2 gPos;
std::vector<Key> gKeys;
int gScreenW = 1080, gScreenH = 1920;
ScreenInsets gSafeArea;
bool gRecording = false;
InputScript gRecord;
}  // namespace

bool Input::PointerDown() { return gDown; }
bool Input::PointerHeld() { return gHeld; }
bool Input::PointerUp() { return gUp; }
Vector2 Input::PointerPosition() { return gPos; }
bool Input::KeyPressed(Key k) { return std::find(gKeys.begin(), gKeys.end(), k) != gKeys.end(); }

void Input::FeedPointerDown(Vector2 pos) { gPending.push_back({InputEvent::Type::Down, pos, Key::Other}); }
void Input::FeedPointerMove(Vector2 pos) { gPending.push_back({InputEvent::Type::Move, pos, Key::Other}); }
void Input::FeedPointerUp(Vector2 pos) { gPending.push_back({InputEvent::Type::Up, pos, Key::Other}); }
void Input::FeedKey(Key k) { gPending.push_back({InputEvent::Type::KeyPress, {}, k}); }

void Input::BeginFrame() {
  // gHeld and gPos are kept, so a pointer that sends no events stays down where it was.
  gDown = gUp = false;
  gKeys.clear();
  // A press and a release within one frame both count, as a quick tap should.
  for (const Pending& e : gPending) {
    // Copied before the switch below interprets it, so a release that raises no edge is still
    // recorded and replays the same way.
    if (gRecording) {
      InputEvent r;
      r.frame = Time::frameCount();
      r.type = e.type;
      r.position = e.pos;
      r.key = e.key;
      gRecord.events.push_back(r);
    }
    switch (e.type) {
      case InputEvent::Type::Down:
        gDown = true;
        // Down then up in one batch ends with gDown and gUp true but gHeld false, so code that
        // tests the held state alone does not see that tap.
        gHeld = true;
        gPos = e.pos;
        break;
      case InputEvent::Type::Move:
        gPos = e.pos;
        break;
      case InputEvent::Type::Up:
        // A release with no press before it raises no edge, though it still moves the pointer.
        if (gHeld || gDown) gUp = true;
        gHeld = false;
        gPos = e.pos;
        break;
      // gPos is left alone, since a key press carries no real position and would make the pointer
      // jump.
      case InputEvent::Type::KeyPress:
        gKeys.push_back(e.key);
        break;
    }
  }
  gPending.clear();
}

// Queued events are dropped without reaching a recording. The recording itself and the screen
// values are untouched.
void Input::Reset() {
  gPending.clear();
  gDown = gHeld = gUp = false;
  gPos = {};
  gKeys.clear();
}

// Starts from an empty script, so an earlier recording that was not taken is lost.
void Input::StartRecording(int screenWidth, int screenHeight) {
  gRecording = true;
  gRecord = InputScript();
  gRecord.screenWidth = screenWidth;
  gRecord.screenHeight = screenHeight;
}

bool Input::recording() { return gRecording; }

void Input::RecordFrameTime(long long frame, float seconds) {
  if (!gRecording || frame < 1) return;
  // Frame 1 goes to index 0, and skipped frames are filled with 0: a first call for frame 3 gives
  // {0, 0, seconds}.
  if (gRecord.frameTimes.size() < static_cast<size_t>(frame)) gRecord.frameTimes.resize(static_cast<size_t>(frame), 0);
  gRecord.frameTimes[static_cast<size_t>(frame - 1)] = seconds;
}

// Stops recording and leaves an empty script behind. `frames` is still -1 in the result, as
// nothing here counts the session's length.
InputScript Input::TakeRecording() {
  gRecording = false;
  InputScript out = std::move(gRecord);
  gRecord = InputScript();
  return out;
}

int Screen::width() { return gScreenW; }
int Screen::height() { return gScreenH; }
void Screen::SetSize(int w, int h) {
  gScreenW = w;
  gScreenH = h;
}
ScreenInsets Screen::safeArea() { return gSafeArea; }
void Screen::SetSafeArea(ScreenInsets insets) { gSafeArea = insets; }

// Names match exactly, except that R may be in either case. Key::Other comes back with `ok` false,
// so callers must test `ok`.
Key KeyFromName(const std::string& name, bool& ok) {
  ok = true;
  if (name == "R" || name == "r") return Key::R;
  if (name == "Escape") return Key::Escape;
  if (name == "F11") return Key::F11;
  if (name == "Space") return Key::Space;
  ok = false;
  return Key::Other;
}

std::string KeyName(Key k) {
  switch (k) {
    case Key::R:
      return "R";
    case Key::Escape:
      return "Escape";
    case Key::F11:
      return "F11";
    case Key::Space:
      return "Space";
    default:
      return "Other";
  }
}

static InputScript FromDoc(const JsonDoc& doc);

InputScript InputScript::Load(const std::string& path) { return FromDoc(LoadJsonFile(path, "", "input file", true)); }

InputScript InputScript::Parse(const std::string& text, const std::string& shownName) {
  return FromDoc(ParseJson(text, shownName));
}

static InputScript FromDoc(const JsonDoc& doc) {
  InputScript s;
  const Json& root = doc.root;
  // Fail throws, so the code after each such check can rely on what was checked.
  if (!root.is_object()) doc.Fail("", "expected an object with \"screen\" and \"events\"");
  if (root.contains("screen")) {
    const Json& sc = root["screen"];
    // The order of the tests matters: the type and size are settled before elements are read, and
    // the range is checked as long long before narrowing to int.
    if (!sc.is_array() || sc.size() != 2 || !sc[0].is_number_integer() || !sc[1].is_number_integer() ||
        sc[0].get<long long>() < 1 || sc[1].get<long long>() < 1 || sc[0].get<long long>() > 16384 ||
        sc[1].get<long long>() > 16384)
      doc.Fail("/screen", "field 'screen': expected [width, height] in whole pixels from 1 to 16384");
    s.screenWidth = sc[0].get<int>();
    s.screenHeight = sc[1].get<int>();
  }
  if (root.contains("frameTimes")) {
    const Json& ft = root["frameTimes"];
    if (!ft.is_array()) doc.Fail("/frameTimes", "field 'frameTimes': expected a list of frame lengths in seconds");
    for (size_t i = 0; i < ft.size(); i++) {
      double v = RequireNumber(doc, ft[i], JsonPointerChild("/frameTimes", i),
                               "field 'frameTimes[" + std::to_string(i) + "]'");
      if (v < 0 || v > 1)
        doc.Fail(JsonPointerChild("/frameTimes", i),
                 "field 'frameTimes[" + std::to_string(i) + "]': expected seconds from 0 to 1");
      s.frameTimes.push_back(static_cast<float>(v));
    }
  }
  if (root.contains("frames")) {
    const Json& n = root["frames"];
    // 0 is a valid length, distinct from the -1 that stays when the field is absent.
    if (!n.is_number_integer() || n.get<long long>() < 0 || n.get<long long>() > 1000000000)
      doc.Fail("/frames", "field 'frames': expected the session's length in whole frames from 0 to 1000000000");
    s.frames = n.get<long long>();
  }
  const Json& events = RequireMember(doc, root, "", "events");
  if (!events.is_array()) doc.Fail("/events", "field 'events': expected an array");
  long long lastFrame = 0;
  for (size_t i = 0; i < events.size(); i++) {
    std::string ptr = JsonPointerChild("/events", i);
    const Json& e = events[i];
    std::string where = "events[" + std::to_string(i) + "]";
    if (!e.is_object()) doc.Fail(ptr, where + ": expected an object");
    InputEvent ev;
    long long frame = RequireInteger(doc, RequireMember(doc, e, ptr, "frame"), JsonPointerChild(ptr, "frame"),
                                     "field '" + where + ".frame'");
    if (frame < 0) doc.Fail(JsonPointerChild(ptr, "frame"), "field '" + where + ".frame': expected 0 or more");
    // Equal frames are allowed, so a tap can press and release in one frame. Going backwards is
    // refused because Feed stops at the first event of a later frame.
    if (frame < lastFrame)
      doc.Fail(JsonPointerChild(ptr, "frame"), "field '" + where + ".frame': events must be in frame order");
    lastFrame = frame;
    ev.frame = frame;
    const std::string& type = RequireString(doc, RequireMember(doc, e, ptr, "type"), JsonPointerChild(ptr, "type"),
                                            "field '" + where + ".type'");
    if (type == "key") {
      ev.type = InputEvent::Type::KeyPress;
      bool ok;
      const std::string& kn = RequireString(doc, RequireMember(doc, e, ptr, "key"), JsonPointerChild(ptr, "key"),
                                            "field '" + where + ".key'");
      ev.key = KeyFromName(kn, ok);
      if (!ok) doc.Fail(JsonPointerChild(ptr, "key"), "field '" + where + ".key': expected R, Escape, F11 or Space");
    } else if (type == "down" || type == "move" || type == "up") {
      ev.type = type == "down"   ? InputEvent::Type::Down
                : type == "move" ? InputEvent::Type::Move
                                 : InputEvent::Type::Up;
      double x =
          RequireNumber(doc, RequireMember(doc, e, ptr, "x"), JsonPointerChild(ptr, "x"), "field '" + where + ".x'");
      double y =
          RequireNumber(doc, RequireMember(doc, e, ptr, "y"), JsonPointerChild(ptr, "y"), "field '" + where + ".y'");
      // Positions off the screen, negative ones included, are accepted. The error points at the
      // whole event, since either coordinate may be at fault.
      if (x < -1e6 || x > 1e6 || y < -1e6 || y > 1e6) doc.Fail(ptr, where + ": pixel position out of range");
      ev.position = {static_cast<float>(x), static_cast<float>(y)};
    } else {
      doc.Fail(JsonPointerChild(ptr, "type"),
               "field '" + where + ".type': expected \"down\", \"move\", \"up\" or \"key\"");
    }
    s.events.push_back(ev);
  }
  return s;
}

std::string InputScript::ToJson() const {
  // One event a line, so recorded sessions diff and edit well.
  std::string out = "{\n  \"screen\": [" + std::to_string(screenWidth) + ", " + std::to_string(screenHeight) + "],\n";
  // A negative count means unknown and is left out, so loading the text gives -1 again.
  if (frames >= 0) out += "  \"frames\": " + std::to_string(frames) + ",\n";
  out += "  \"events\": [";
  for (size_t i = 0; i < events.size(); i++) {
    const InputEvent& e = events[i];
    Json j = {{"frame", e.frame}};
    switch (e.type) {
      case InputEvent::Type::Down:
        j["type"] = "down";
        break;
      case InputEvent::Type::Move:
        j["type"] = "move";
        break;
      case InputEvent::Type::Up:
        j["type"] = "up";
        break;
      case InputEvent::Type::KeyPress:
        j["type"] = "key";
        break;
    }
    if (e.type == InputEvent::Type::KeyPress)
      j["key"] = KeyName(e.key);
    else {
      j["x"] = e.position.x;
      j["y"] = e.position.y;
    }
    out += (i ? ",\n    " : "\n    ") + j.dump();
  }
  out += events.empty() ? "]" : "\n  ]";
  if (!frameTimes.empty()) {
    out += ",\n  \"frameTimes\": [";
    // A float widens to the JSON number exactly, so the printed digits read back as the same float
    // and a replay gets the same steps.
    for (size_t i = 0; i < frameTimes.size(); i++) out += (i ? ", " : "") + Json(frameTimes[i]).dump();
    out += "]";
  }
  out += "\n}\n";
  return out;
}

// `cursor` belongs to the caller and must start at 0 and be kept between calls, with frames
// rising. For events at frames 2, 2 and 5, Feed(2) queues two and leaves the cursor at 2; Feed(5)
// queues the third.
void InputScript::Feed(long long frame, size_t& cursor) const {
  while (cursor < events.size() && events[cursor].frame <= frame) {
    const InputEvent& e = events[cursor++];
    // Events of frames that were passed over are consumed but not queued: calling Feed(6) straight
    // after Feed(2) drops the one at 5 instead of delivering it late.
    if (e.frame < frame) continue;
    switch (e.type) {
      case InputEvent::Type::Down:
        Input::FeedPointerDown(e.position);
        break;
      case InputEvent::Type::Move:
        Input::FeedPointerMove(e.position);
        break;
      case InputEvent::Type::Up:
        Input::FeedPointerUp(e.position);
        break;
      case InputEvent::Type::KeyPress:
        Input::FeedKey(e.key);
        break;
    }
  }
}

}  // namespace volley
