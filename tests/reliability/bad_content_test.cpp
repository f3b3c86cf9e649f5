// Every loader of files a user or a broken update can damage: truncated,
// wrong-typed, oversized and nonsense files are refused with a message
// naming the file, the line and what was expected, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/animation/clip.h"
#include "platform/animation/controller_asset.h"
#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/input.h"
#include "platform/core/json.h"
#include "platform/core/picture.h"
#include "platform/render/material.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

// Selects both the path a case is written to, in FileOf, and the call that reads it, in Load. A
// new loader needs an entry in each.
enum class Loader { Scene, Template, Controller, Clip, Material, Picture, Input };

// Valid files, one value a line, so a damaged line is known.
const char* const kTemplate = R"({"object": {
  "name": "Crate",
  "position": [0, 1, 0],
  "components": [
    {"type": "BoxCollider", "size": [1, 2, 1]},
    {"type": "RigidBody", "mass": 2}
  ],
  "children": [{"name": "Lid"}]
}}
)";
// Refers to units/good.json, which PrepareContent writes; without that file the control case would
// be refused as well.
const char* const kScene = R"({"objects": [
  {"name": "Ground", "scale": [4, 1, 4]},
  {"template": "units/good.json", "position": [1, 0, 0]}
]}
)";
// The event has to name a method that exists, as the case with LaunchArow shows. Renaming
// LaunchArrow in the game would make this valid clip fail.
const char* const kClip = R"({
  "length": 1,
  "loop": true,
  "bones": {"Spine": {"rotation": [[0, [0, 0, 0]], [1, [0, 40, 0]]]}},
  "events": [{"time": 0.5, "function": "LaunchArrow"}]
}
)";
// The Run state has no clip and the file still loads, so a clip is optional. The Idle state's clip
// must exist in the content folder.
const char* const kController = R"({
  "parameters": [{"name": "Run", "type": "bool"}],
  "defaultState": "Idle",
  "states": [{"name": "Idle", "clip": "animation/clips/good.json"}, {"name": "Run"}],
  "transitions": [{"from": "Idle", "to": "Run", "conditions": [{"parameter": "Run"}]}]
}
)";
const char* const kMaterial = R"({
  "color": [0.9, 0.1, 0.1, 1],
  "shading": "flat",
  "colors": {"_EmissionColor": "#000000"}
}
)";
const char* const kInput = R"({
  "screen": [1080, 1920],
  "events": [
    {"frame": 3, "type": "down", "x": 10, "y": 20},
    {"frame": 9, "type": "up", "x": 10, "y": 20}
  ]
}
)";

// Changes the first match only. A pattern that is no longer in the text fails the expectation;
// otherwise an edit to one of the valid files could silently turn a damage case into a good file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
std::string Half(const std::string& text) { return text.substr(0, text.size() / 2); }
// Larger than any content file may be, and still well-formed up to its end.
std::string Oversized(const std::string& head) { return head + std::string(17u << 20, ' ') + "}"; }
std::string Nonsense() {
  std::string s;
  for (int i = 0; i < 300; i++) s += static_cast<char>((i * 7919 + 13) % 256);
  return s;
}
// Goes through a real file because WritePng writes to a path. The width is widened to size_t
// before multiplying, so the buffer size is not computed in int.
std::vector<unsigned char> Png(int w, int h) {
  std::string dir = MakeTempDir("png");
  std::string path = dir + "/p.png";
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 200), bytes;
  EXPECT_TRUE(Picture::WritePng(path, w, h, px.data()));
  EXPECT_TRUE(Files::ReadBytes(path, bytes));
  return bytes;
}
std::string AsText(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

// An empty mention marks a control that must load. Any other case must be refused, and line is
// then checked only when it is above 0: pictures have no lines, and oversized files are refused
// with a size in bytes instead.
struct BadFile {
  std::string name;
  Loader loader;
  std::string text;
  int line;             // the line the message must name; 0 when the file has no lines
  std::string mention;  // what the message must also say: what was expected, or what was wrong
};
// GoogleTest prints a parameter through this when a test fails. Only the name is written, because
// some texts are 17 MB long.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// Runs while the tests are being registered, before a fixture's SetUp, so nothing here may use the
// engine. Apart from the controls, each entry carries one kind of damage, so the expected line and
// words can belong only to it.
std::vector<BadFile> Cases() {
  // The picture cases derive from this one file. Dropping its last 20 bytes removes the 12-byte
  // end chunk and 8 bytes before it. Overwriting eight bytes from offset 40 leaves the signature
  // whole, so the message must be "damaged PNG" and not "not a PNG".
  std::string png = AsText(Png(3, 2));
  // Some values sit just past a limit: 1e400 exceeds the largest double, about 1.8e308;
  // 99999999999 does not fit a 32-bit int; and a picture of kMaxSide + 1 pixels is one too wide.
  return {
      // Controls: the undamaged files load, so every refusal below is the damage's.
      {"GoodTemplate", Loader::Template, kTemplate, 0, ""},
      {"GoodScene", Loader::Scene, kScene, 0, ""},
      {"GoodClip", Loader::Clip, kClip, 0, ""},
      {"GoodController", Loader::Controller, kController, 0, ""},
      {"GoodMaterial", Loader::Material, kMaterial, 0, ""},
      {"GoodPicture", Loader::Picture, png, 0, ""},
      {"GoodInput", Loader::Input, kInput, 0, ""},

      {"TemplateTruncated", Loader::Template, Half(kTemplate), 5, "not valid JSON"},
      {"TemplateSizeIsText", Loader::Template, Replace(kTemplate, "[1, 2, 1]", "\"big\""), 5, "size"},
      {"TemplateMassIsList", Loader::Template, Replace(kTemplate, "\"mass\": 2", "\"mass\": [2]"), 6, "mass"},
      {"TemplateUnknownComponent", Loader::Template, Replace(kTemplate, "RigidBody", "RigidBodyy"), 6, "RigidBodyy"},
      {"TemplateChildIsNumber", Loader::Template, Replace(kTemplate, "{\"name\": \"Lid\"}", "7"), 8, "object"},
      {"TemplateNoObject", Loader::Template, "{\"objects\": []}\n", 1, "missing field 'object'"},
      {"TemplateOversized", Loader::Template, Oversized("{\"object\": {\"name\": \"A\""), 0, "bytes"},
      {"TemplateNonsense", Loader::Template, Nonsense(), 1, "not valid JSON"},
      {"SceneTruncated", Loader::Scene, Half(kScene), 3, "not valid JSON"},
      {"SceneMissingTemplate", Loader::Scene, Replace(kScene, "units/good.json", "units/none.json"), 3,
       "units/none.json"},
      {"SceneScaleTooShort", Loader::Scene, Replace(kScene, "[4, 1, 4]", "[4, 1]"), 2, "scale"},
      {"SceneObjectsIsObject", Loader::Scene, "{\n\"objects\": {}\n}\n", 2, "list"},
      {"ClipTruncated", Loader::Clip, Half(kClip), 4, "not valid JSON"},
      {"ClipLengthIsText", Loader::Clip, Replace(kClip, "\"length\": 1", "\"length\": \"one\""), 2, "length"},
      {"ClipLengthBeyondAnyDouble", Loader::Clip, Replace(kClip, "\"length\": 1", "\"length\": 1e400"), 2,
       "not valid JSON (number overflow"},
      {"ClipKeyIsNotAPair", Loader::Clip, Replace(kClip, "[1, [0, 40, 0]]", "[1]"), 4, "Spine"},
      {"ClipEventWithoutFunction", Loader::Clip,
       Replace(kClip, "\"function\": \"LaunchArrow\"", "\"fn\": \"LaunchArrow\""), 5, "missing field 'function'"},
      {"ClipEventNamingNoMethod", Loader::Clip, Replace(kClip, "LaunchArrow", "LaunchArow"), 5, "'LaunchArow'"},
      {"ClipOversized", Loader::Clip, Oversized("{\"length\": 1"), 0, "bytes"},
      {"ControllerTruncated", Loader::Controller, Half(kController), 4, "not valid JSON"},
      {"ControllerUnknownDefault", Loader::Controller, Replace(kController, "\"Idle\",\n", "\"Walk\",\n"), 3, "Walk"},
      {"ControllerParameterTypeWrong", Loader::Controller, Replace(kController, "\"bool\"", "\"boolean\""), 2,
       "boolean"},
      {"ControllerTransitionToNowhere", Loader::Controller, Replace(kController, "\"to\": \"Run\"", "\"to\": \"Fly\""),
       5, "Fly"},
      {"ControllerMissingClip", Loader::Controller,
       Replace(kController, "animation/clips/good.json", "animation/clips/none.json"), 4, "none.json"},
      {"ControllerNonsense", Loader::Controller, Nonsense(), 1, "not valid JSON"},
      {"MaterialTruncated", Loader::Material, Half(kMaterial), 3, "not valid JSON"},
      {"MaterialColorIsNumber", Loader::Material, Replace(kMaterial, "[0.9, 0.1, 0.1, 1]", "5"), 2,
       "expected a colour"},
      {"MaterialShadingUnknown", Loader::Material, Replace(kMaterial, "\"flat\"", "\"glossy\""), 3,
       "expected \"flat\" or \"smooth\""},
      {"MaterialBadHex", Loader::Material, Replace(kMaterial, "#000000", "#00zz00"), 4, "#RRGGBB"},
      {"PictureTruncated", Loader::Picture, png.substr(0, png.size() - 20), 0, "damaged PNG"},
      {"PictureNotAPng", Loader::Picture, "GIF89a not a picture at all", 0, "not a PNG"},
      {"PictureEmpty", Loader::Picture, "", 0, "not a PNG"},
      {"PictureTooWide", Loader::Picture, AsText(Png(Picture::kMaxSide + 1, 1)), 0, "expected 1 to 4096"},
      {"PictureFlippedBits", Loader::Picture, Replace(png, png.substr(40, 8), std::string(8, '\x5a')), 0,
       "damaged PNG"},
      {"InputTruncated", Loader::Input, Half(kInput), 4, "not valid JSON"},
      {"InputFrameIsText", Loader::Input, Replace(kInput, "\"frame\": 9", "\"frame\": \"nine\""), 5, "frame"},
      {"InputFramesOutOfOrder", Loader::Input, Replace(kInput, "\"frame\": 9", "\"frame\": 1"), 5, "frame order"},
      {"InputScreenHuge", Loader::Input, Replace(kInput, "[1080, 1920]", "[1080, 99999999999]"), 2, "screen"},
      {"InputUnknownType", Loader::Input, Replace(kInput, "\"up\"", "\"lift\""), 5, "type"},
      {"InputOversized", Loader::Input, Oversized("{\"events\": []"), 0, "bytes"},
      {"InputNonsense", Loader::Input, Nonsense(), 1, "not valid JSON"},
  };
}

// There is no default case, so a compiler that checks switches can point out a Loader value added
// without a path.
const char* FileOf(Loader l) {
  switch (l) {
    case Loader::Scene:
      return "scenes/bad.json";
    case Loader::Template:
      return "units/bad.json";
    case Loader::Controller:
      return "animation/controllers/bad.json";
    case Loader::Clip:
      return "animation/clips/bad.json";
    case Loader::Material:
      return "materials/bad.json";
    case Loader::Picture:
      return "levels/bad.png";
    case Loader::Input:
      return "input/bad.json";
  }
  // No listed value gets here; the return gives the function a result on every path.
  return "";
}

class BadContentTest : public OwnContentTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  // The good scene needs this template and the good controller needs this clip. Both have names
  // other than bad.json, so the file under test does not overwrite them.
  void PrepareContent() override {
    Put("units/good.json", kTemplate);
    Put("animation/clips/good.json", kClip);
  }
  // Loads the file as the game would; the message of its refusal, or "" when it loaded.
  std::string Load(Loader l, const std::string& file) {
    // Loaders that take two arguments open the full path and name the short one in their messages.
    // BuildScene and LoadTemplate get the content name alone, and the input loader the full path
    // alone.
    std::string full = Files::InContent(file);
    try {
      switch (l) {
        case Loader::Scene:
          Content::BuildScene(file);
          break;
        case Loader::Template:
          Content::LoadTemplate(file);
          break;
        case Loader::Controller:
          ControllerAsset::LoadAsset(full, file);
          break;
        case Loader::Clip:
          AnimationClip::LoadAsset(full, file);
          break;
        case Loader::Material:
          Material::LoadAsset(full, file);
          break;
        case Loader::Picture:
          Picture::LoadPng(full, file);
          break;
        case Loader::Input:
          InputScript::Load(full);
          break;
      }
    } catch (const ContentError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_P(BadContentTest, IsRefusedNamingFilePlaceAndExpectation) {
  const BadFile& c = GetParam();
  std::string file = FileOf(c.loader);
  // The text is written unchanged, including zero bytes and broken JSON, and is then read back
  // through the real loader.
  Put(file, c.text);
  std::string message = Load(c.loader, file);
  // For a control, the message itself is compared with "", so a failure prints why the good file
  // was refused.
  if (c.mention.empty()) {
    EXPECT_EQ(message, "") << "a good file was refused";
    return;
  }
  ASSERT_NE(message, "") << "a damaged file was accepted";
  // The input loader is given a path, not a content name.
  std::string shown = c.loader == Loader::Input ? Files::InContent(file) : file;
  // The message must open with the file name; a mention further on is not enough.
  EXPECT_EQ(message.rfind(shown, 0), 0u) << message;
  if (c.line > 0) {
    EXPECT_EQ(message.rfind(shown + ":" + std::to_string(c.line) + ":", 0), 0u) << message;
  }
  EXPECT_NE(message.find(c.mention), std::string::npos) << message;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Loaders, BadContentTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace volley
