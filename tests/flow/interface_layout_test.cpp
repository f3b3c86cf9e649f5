// The shipped interface laid out at 1080 x 1920: the menu, the play screen
// and both end panels keep their texts, switches and hints apart, rising
// texts stay clear of the label and the switches, and the menu's texts read
// against what is drawn around them, measured from the rendered frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "flow/canvas_controller.h"
#include "flow_fixture.h"
#include "hud/plus_point_script.h"
#include "platform/interface/canvas.h"
#include "platform/interface/widgets.h"
#include "platform/render/camera.h"
#include "platform/render/render_server.h"

namespace volley {

namespace {

constexpr float kW = 1080, kH = 1920;

class InterfaceLayoutTest : public FlowTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.contentDir = ShippedContentPath();
    o.screenWidth = static_cast<int>(kW);
    o.screenHeight = static_cast<int>(kH);
    return o;
  }

  // What a widget covers on screen: a text its laid-out letters, anything
  // else its rectangle.
  static ScreenRect Covered(SceneObject* o) {
    ScreenRect r = o->GetComponent<InterfaceRect>()->screenRect();
    const Text* t = o->GetComponent<Text>();
    if (!t) return r;
    TextLayout l = t->Layout();
    Vector2 c = r.center();
    return {c.x - 0.5f * l.width, c.y - 0.5f * l.height, l.width, l.height};
  }
  static bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
  static std::string Show(const ScreenRect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ", " +
           std::to_string(static_cast<int>(r.width)) + " x " + std::to_string(static_cast<int>(r.height)) + ")";
  }

  // Every pair apart, every one on the screen, and no text wider than its rectangle.
  void ExpectApart(const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, ScreenRect>> boxes;
    for (const std::string& p : paths) {
      SceneObject* o = Obj(p);
      ASSERT_NE(o, nullptr) << p;
      ASSERT_TRUE(o->activeInHierarchy()) << p;
      ScreenRect r = Covered(o);
      if (const Text* t = o->GetComponent<Text>()) {
        EXPECT_LE(t->Layout().lines.size(), 1u) << p << " wraps: \"" << t->text << "\"";
      }
      EXPECT_GE(r.x, 0) << p;
      EXPECT_GE(r.y, 0) << p;
      EXPECT_LE(r.x + r.width, kW) << p;
      EXPECT_LE(r.y + r.height, kH) << p;
      boxes.emplace_back(p, r);
    }
    for (size_t i = 0; i < boxes.size(); i++)
      for (size_t j = i + 1; j < boxes.size(); j++)
        EXPECT_FALSE(Overlap(boxes[i].second, boxes[j].second))
            << boxes[i].first << " " << Show(boxes[i].second) << " runs into " << boxes[j].first << " "
            << Show(boxes[j].second);
  }

  void ShowState(GameState s) {
    GameController::State = s;
    CanvasController::Ins()->PanelControl();
  }

  static float Luminance(const unsigned char* p) {
    auto lin = [](unsigned char c) {
      float v = static_cast<float>(c) / 255.0f;
      return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(p[0]) + 0.7152f * lin(p[1]) + 0.0722f * lin(p[2]);
  }
  static float Contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }
  // The brightest of the darker nine tenths: a few blended edge pixels do not decide it.
  static float High(std::vector<float>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 1 : v[static_cast<size_t>(0.9f * static_cast<float>(v.size() - 1))];
  }

  struct Frame {
    std::vector<unsigned char> px;
    int w = 0, h = 0;
    const unsigned char* At(int x, int yUp) const {
      return &px[(static_cast<size_t>(h - 1 - yUp) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    }
  };
  Frame Render() {
    Frames(1);
    Frame f;
    RenderServer* server = engine->GetServer<RenderServer>();
    EXPECT_TRUE(server && server->ReadFrame(f.px, f.w, f.h));
    return f;
  }

  // The contrast of a text's letters against what is drawn next to them
  // (outline, backing or scene), and against what lies behind them with
  // the text taken away.
  struct Read {
    int fill = 0;
    float edge = 0, behind = 0;
  };
  Read Measure(const std::string& path) {
    SceneObject* o = Obj(path);
    Text* t = o ? o->GetComponent<Text>() : nullptr;
    if (!t) return {};
    Frame with = Render();
    t->SetEnabled(false);
    Frame without = Render();
    t->SetEnabled(true);
    ScreenRect r = Covered(o);
    unsigned char fillRgb[3] = {static_cast<unsigned char>(std::lround(t->color.r * 255)),
                                static_cast<unsigned char>(std::lround(t->color.g * 255)),
                                static_cast<unsigned char>(std::lround(t->color.b * 255))};
    float fillLum = Luminance(fillRgb);
    int x0 = std::max(0, static_cast<int>(r.x)), x1 = std::min(with.w - 1, static_cast<int>(r.x + r.width));
    int y0 = std::max(0, static_cast<int>(r.y)), y1 = std::min(with.h - 1, static_cast<int>(r.y + r.height));
    auto isFill = [&](int x, int y) {
      const unsigned char* p = with.At(x, y);
      for (int c = 0; c < 3; c++)
        if (std::abs(static_cast<int>(p[c]) - static_cast<int>(fillRgb[c])) > 40) return false;
      return true;
    };
    Read out;
    std::vector<float> edge, behind;
    const int kStep = 3;
    for (int y = y0 + kStep + 1; y < y1 - kStep; y++)
      for (int x = x0 + kStep + 1; x < x1 - kStep; x++) {
        if (!isFill(x, y)) continue;
        out.fill++;
        behind.push_back(Luminance(without.At(x, y)));
        // Beside the letter, past its blended rim: no letter pixel next to the sample.
        for (auto [dx, dy] : {std::pair{kStep, 0}, {-kStep, 0}, {0, kStep}, {0, -kStep}}) {
          int sx = x + dx, sy = y + dy;
          if (isFill(sx, sy) || isFill(sx + 1, sy) || isFill(sx - 1, sy) || isFill(sx, sy + 1) || isFill(sx, sy - 1))
            continue;
          edge.push_back(Luminance(with.At(sx, sy)));
        }
      }
    out.edge = Contrast(fillLum, High(edge));
    out.behind = Contrast(fillLum, High(behind));
    return out;
  }
};

TEST_F(InterfaceLayoutTest, MenuPlayAndEndPanelsKeepTheirPartsApart) {
  Launch();
  Frames(2);
  ASSERT_TRUE(GameController::IsStarting());
  const std::vector<std::string> corner = {"Canvas/LevelLabel", "Canvas/Settings", "Canvas/Sound"};
  auto with = [&](std::vector<std::string> v) {
    v.insert(v.end(), corner.begin(), corner.end());
    return v;
  };
  {
    SCOPED_TRACE("menu");
    ExpectApart(with({"Canvas/PanelMenu/Title", "Canvas/PanelMenu/HowTo", "Canvas/PanelMenu/Reminder",
                      "Canvas/PanelMenu/PlayPrompt"}));
    // The finger's whole figure, traced frame by frame, stays clear of the texts and on the screen.
    SceneObject* finger = Obj("Canvas/PanelMenu/Finger");
    ASSERT_NE(finger, nullptr);
    for (int f = 0; f < 130; f++) {
      for (const Node* part : finger->node()->children()) {
        ScreenRect p = part->object()->GetComponent<InterfaceRect>()->screenRect();
        for (const char* text : {"Canvas/PanelMenu/HowTo", "Canvas/PanelMenu/Reminder", "Canvas/PanelMenu/PlayPrompt"})
          ASSERT_FALSE(Overlap(p, Covered(Obj(text))))
              << part->object()->name << " crosses " << text << " on frame " << f;
        ASSERT_GE(p.x, 0) << part->object()->name << " on frame " << f;
        ASSERT_LE(p.x + p.width, kW) << part->object()->name << " on frame " << f;
      }
      Frames(1);
    }
  }
  {
    SCOPED_TRACE("play");
    Play();
    Frames(1);
    ASSERT_TRUE(GameController::IsPlaying());
    ExpectApart(with({"Canvas/PanelHUD/Hint"}));
    // A "+1" rising from anywhere along the field, the castle's foot included.
    PlusPointScript* plus = PlusPointScript::Ins();
    Camera* cam = Camera::main();
    for (float x : {-9.0f, 0.0f, 9.0f})
      for (float z : {20.0f, 40.0f, 60.0f, 80.0f}) {
        plus->PlayRiseString({x, 2, z}, "+1");
        SceneObject* text =
            plus->node()->GetChild((plus->counter() + plus->textCount() - 1) % plus->textCount())->object();
        for (int f = 0; f < 40; f++) {
          ScreenRect r = Covered(text);
          for (const std::string& c : corner)
            ASSERT_FALSE(Overlap(r, Obj(c)->GetComponent<InterfaceRect>()->screenRect()))
                << "a +1 from (" << x << ", " << z << ") seen at " << Show(r) << " crosses " << c << " on frame " << f
                << " (" << cam->WorldToScreenPoint({x, 2, z}).y << ")";
          Frames(1);
        }
      }
  }
  {
    SCOPED_TRACE("complete");
    // A "+1" still rising when the panel opens goes at once.
    PlusPointScript* plus = PlusPointScript::Ins();
    plus->PlayRiseString({0, 2, 40}, "+1");
    ShowState(GameState::COMPLETE);
    Frames(1);
    EXPECT_EQ(plus->runningRoutines(), 0u);
    Obj("Canvas/PanelComplete/Summary")->GetComponent<Text>()->text = "ALL 999 FOES DOWN!";
    ExpectApart(with({"Canvas/PanelComplete/Title", "Canvas/PanelComplete/Summary", "Canvas/PanelComplete/Next"}));
  }
  {
    SCOPED_TRACE("game over");
    ShowState(GameState::GAMEOVER);
    Frames(1);
    ExpectApart(with({"Canvas/PanelGameOver/Title", "Canvas/PanelGameOver/Again"}));
  }
}

class InterfaceContrastTest : public InterfaceLayoutTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = InterfaceLayoutTest::Options();
    o.offscreen = true;
    return o;
  }
};

TEST_F(InterfaceContrastTest, MenuTextsReadAgainstWhatIsDrawnAroundThem) {
  ASSERT_NE(engine->GetServer<RenderServer>(), nullptr) << "offscreen drawing needs Mesa's EGL";
  Launch();
  Frames(30);
  struct Case {
    const char* path;
    bool backed;  // on a backing of its own, so even without its outline it reads
  };
  const Case cases[] = {
      {"Canvas/PanelMenu/Title", false},
      {"Canvas/PanelMenu/HowTo", false},
      {"Canvas/PanelMenu/Reminder/Label", true},
      {"Canvas/PanelMenu/PlayPrompt/Label", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Read r = Measure(c.path);
    ASSERT_GT(r.fill, 300) << "the letters are not drawn in their own colour";
    EXPECT_GE(r.edge, 4.5f);
    if (c.backed) {
      EXPECT_GE(r.behind, 4.5f);
    }
  }
}

}  // namespace

}  // namespace volley
