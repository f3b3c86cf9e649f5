// What the player sees of aiming and of kills, through the shipped scene
// and the game's own input path: the landing markers against the volley the
// release really fires, and the kill effects against the deaths in the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "autoplay.h"
#include "flow/game_controller.h"
#include "hud/aim_markers.h"
#include "hud/burst_effect.h"
#include "hud/lead_cue.h"
#include "hud/level_hint.h"
#include "hud/level_summary.h"
#include "hud/play_feedback.h"
#include "level/enemy_manager.h"
#include "level/player_manager.h"
#include "platform/core/input.h"
#include "platform/core/picture.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "platform/interface/widgets.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "shooting/arrow.h"
#include "shooting/draw_manager.h"
#include "shooting/player.h"
#include "support/engine_fixture.h"
#include "units/enemy.h"
#include "util/a.h"

namespace volley {

namespace {

constexpr float kFrame = 1.0f / 60;

class AimAndFeedbackTest : public EngineTest {
 protected:
  void Boot(int level = 1) {
    Store::SetInt("Level", level);
    Store::SetInt("FirstLaunch", 0);
    Scene::Load(0);
  }
  void TapToStart() {
    Input::FeedPointerDown({540, 300});
    Input::FeedPointerUp({540, 300});
    Frames(2);
    ASSERT_TRUE(GameController::IsPlaying());
  }
  AimMarkers* Markers() { return Scene::FindObjectOfType<AimMarkers>(); }
  size_t Archers() { return PlayerManager::Ins()->playerList.size(); }
  // Presses at `from` and drags right, a few pixels a frame, until the
  // path would resample to `points` points (under the 80-point cap); the
  // finger stays down.
  void DragUntil(Vector2 from, size_t points) {
    Input::FeedPointerDown(from);
    engine->RunHeadlessFrame();
    Vector2 p = from;
    std::vector<Vector3> resampled;
    for (int f = 0; f < 400; f++) {
      p.x += 10;
      Input::FeedPointerMove(p);
      engine->RunHeadlessFrame();
      A::PntsSameDisBetPnts(DrawManager::Ins()->drawList, 1, resampled);
      if (resampled.size() >= points) break;
    }
    ASSERT_EQ(resampled.size(), points) << "the drag stepped past the wanted length";
    at_ = p;
  }
  void Lift() {
    Input::FeedPointerUp(at_);
    engine->RunHeadlessFrame();
  }
  // Bursts of deaths in the trace since `seen` that have no burst at the
  // body started this frame; moves `seen` on.
  std::vector<std::string> DeathsWithoutBurst(size_t& seen) {
    std::vector<std::string> missing;
    std::vector<const BurstEffect*> bursts;
    PlayFeedback::current()->PlayingBursts(bursts);
    auto deaths = TraceEvents("death");
    for (size_t d = seen; d < deaths.size(); d++) {
      const Json& p = deaths[d]["position"];
      float x = p[0].get<float>(), z = p[2].get<float>();
      bool here = std::any_of(bursts.begin(), bursts.end(), [&](const BurstEffect* b) {
        Vector3 q = b->node()->position();
        return std::abs(q.x - x) < 0.01f && std::abs(q.z - z) < 0.01f && b->age() <= kFrame + 1e-5f;
      });
      if (!here) missing.push_back(deaths[d].dump());
    }
    seen = deaths.size();
    return missing;
  }
  Vector2 at_;
};

// The shipped content with a small first level: a row of five archers
// against a row of six soldiers, so a path of a few archers' points is a
// short drag well under the point cap, and the soldiers walk straight in.
void WriteLevelPicture(const std::string& path, const std::vector<std::string>& rows) {
  int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::vector<unsigned char> px;
  for (const std::string& r : rows)
    for (char c : r) {
      std::array<unsigned char, 4> rgba = c == 'A'   ? std::array<unsigned char, 4>{0x20, 0x60, 0xE0, 0xFF}
                                          : c == 'S' ? std::array<unsigned char, 4>{0xE0, 0x30, 0x20, 0xFF}
                                                     : std::array<unsigned char, 4>{0, 0, 0, 0};
      px.insert(px.end(), rgba.begin(), rgba.end());
    }
  ASSERT_TRUE(Picture::WritePng(path, w, h, px.data()));
}

const std::string& SmallFirstLevelContent() {
  static const std::string dir = [] {
    std::string d = MakeTempDir("small-level-content");
    std::filesystem::copy(ShippedContentPath(), d, std::filesystem::copy_options::recursive);
    WriteLevelPicture(d + "/levels/01_archers.png", {"AAAAA"});
    WriteLevelPicture(d + "/levels/01_enemies.png", {"SSSSSS"});
    return d;
  }();
  return dir;
}

class SmallLevelTest : public AimAndFeedbackTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = AimAndFeedbackTest::Options();
    o.contentDir = SmallFirstLevelContent();
    return o;
  }
};

struct PathCase {
  const char* name;
  int extraPoints;  // points of the path beyond the archer count
};

class MarkerPathTest : public SmallLevelTest, public ::testing::WithParamInterface<PathCase> {};

// The markers shown on the last frame of the drag sit on the points the
// release then gives the archers, lap rings included; the line past the
// last used point is left to the dim path.
TEST_P(MarkerPathTest, MarkersSitOnTheVolleysOwnPoints) {
  Boot();
  TapToStart();
  size_t n = Archers();
  ASSERT_GE(n, 3u);
  size_t want = static_cast<size_t>(std::max(2, static_cast<int>(n) + GetParam().extraPoints));
  AimMarkers* m = Markers();
  ASSERT_NE(m, nullptr);
  m->maxLaps = 1;  // so the third lap shares the second's ring
  DragUntil({150, 1250}, want);
  ASSERT_EQ(m->shownAimMarkers(), static_cast<int>(n));
  std::vector<Vector3> shown;
  std::vector<float> scales;
  for (int i = 0; i < static_cast<int>(n); i++) {
    shown.push_back(m->aimMarkerPosition(i));
    scales.push_back(m->aimMarkerScale(i));
  }
  std::vector<Vector3> drawn = DrawManager::Ins()->drawList;
  LineRenderer* used = m->usedLine.get();
  ASSERT_NE(used, nullptr);
  if (want > n) {
    EXPECT_LT(used->positionCount(), static_cast<int>(drawn.size()));
  } else {
    EXPECT_EQ(used->positionCount(), static_cast<int>(drawn.size()));
  }

  Lift();
  const std::vector<Vector3>& volley = DrawManager::Ins()->drawList;  // resampled by the release
  ASSERT_EQ(volley.size(), want);
  for (size_t i = 0; i < n; i++) {
    Vector3 p = volley[i % want];
    EXPECT_NEAR(shown[i].x, p.x, 1e-4) << "archer " << i;
    EXPECT_NEAR(shown[i].z, p.z, 1e-4) << "archer " << i;
    int lap = std::min(static_cast<int>(i / want), m->maxLaps);
    EXPECT_FLOAT_EQ(scales[i], 1 + m->lapGrowth * static_cast<float>(lap)) << "archer " << i;
  }
  if (want > n) {
    Vector3 end = used->GetPosition(used->positionCount() - 1);
    EXPECT_NEAR(end.x, volley[n - 1].x, 1e-4);
    EXPECT_NEAR(end.z, volley[n - 1].z, 1e-4);
    // It ends there the first time the path gets there: the drawn points
    // before it, none past it (a line run past and back ends there too).
    float length = 0;
    for (int k = 1; k < used->positionCount(); k++)
      length += Vector3::Distance(used->GetPosition(k - 1), used->GetPosition(k));
    EXPECT_NEAR(length, DrawManager::Ins()->spacing() * static_cast<float>(n - 1), 1e-3f);
  }
  EXPECT_EQ(m->shownAimMarkers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, MarkerPathTest,
                         ::testing::Values(PathCase{"LongerThanTheRow", 4}, PathCase{"OnePointPerArcher", 0},
                                           PathCase{"WrapsOnce", -2}, PathCase{"WrapsTwice", -100}),
                         [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

// After the release each armed archer's arrow has a marker on its target;
// each marker goes on the frame after its arrow lands, not before.
TEST_F(SmallLevelTest, TargetMarkersStayUntilTheirArrowsLand) {
  Boot();
  TapToStart();
  size_t n = Archers();
  DragUntil({150, 1150}, n + 2);
  Lift();
  AimMarkers* m = Markers();
  std::vector<Vector3> targets;
  for (Player* p : PlayerManager::Ins()->playerList) {
    ASSERT_TRUE(p->currArrow);
    targets.push_back(p->currArrow->target);
  }
  std::vector<Vector3> shown;
  m->TargetPositions(shown);
  ASSERT_EQ(shown.size(), n);
  for (const Vector3& t : targets) {
    bool found = std::any_of(shown.begin(), shown.end(),
                             [&](Vector3 s) { return std::abs(s.x - t.x) < 1e-4f && std::abs(s.z - t.z) < 1e-4f; });
    EXPECT_TRUE(found) << "no marker at " << t.x << ", " << t.z;
  }
  size_t landedBefore = 0;
  for (int f = 0; f < 240; f++) {
    size_t landed = TraceEvents("arrow_land").size();
    // Markers count the arrows still out as of the last frame's landings.
    EXPECT_EQ(m->shownTargetMarkers(), static_cast<int>(n - std::min(n, landedBefore))) << "frame " << f;
    landedBefore = landed;
    engine->RunHeadlessFrame();
  }
  EXPECT_EQ(TraceEvents("arrow_land").size(), n);
  EXPECT_EQ(m->shownTargetMarkers(), 0);
}

// Frame by frame, a target marker stands for each archer who will really
// loose: a second release before the loose moves the markers rather than
// adding any, and an archer cut down before loosing takes his away.
TEST_F(SmallLevelTest, TargetMarkersAreTheArchersWhoReallyLoose) {
  Boot();
  TapToStart();
  const size_t n = Archers();
  AimMarkers* m = Markers();
  DragUntil({150, 1150}, n + 2);
  Lift();
  ASSERT_EQ(m->shownTargetMarkers(), static_cast<int>(n));
  DragUntil({300, 1300}, n + 3);
  Lift();
  std::vector<Player*> archers = PlayerManager::Ins()->playerList;
  std::vector<Arrow*> arrows;
  for (Player* p : archers) {
    ASSERT_TRUE(p->currArrow);
    ASSERT_FALSE(p->currArrow->isFlying()) << "the test wants the second release before the loose";
    arrows.push_back(p->currArrow.get());
  }
  auto expectShown = [&](const std::vector<size_t>& who, int frame) {
    std::vector<Vector3> shown;
    m->TargetPositions(shown);
    ASSERT_EQ(shown.size(), who.size()) << "frame " << frame;
    for (size_t i : who) {
      const Vector3 t = arrows[i]->target;
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                              [&](Vector3 s) { return std::abs(s.x - t.x) < 1e-4f && std::abs(s.z - t.z) < 1e-4f; }))
          << "archer " << i << ", frame " << frame;
    }
  };
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; i++) all[i] = i;
  expectShown(all, 0);
  // The first archer falls before loosing; his arrow never flies.
  archers[0]->Dead();
  engine->RunHeadlessFrame();
  std::vector<bool> flew(n, false);
  for (int f = 1; f < 240; f++) {
    std::vector<size_t> out;
    for (size_t i = 1; i < n; i++) {
      flew[i] = flew[i] || arrows[i]->isFlying();
      if (!flew[i] || arrows[i]->isFlying()) out.push_back(i);
    }
    EXPECT_FALSE(arrows[0]->isFlying()) << "frame " << f;
    // What was still out when the markers looked, at most a frame behind a landing.
    std::vector<Vector3> shown;
    m->TargetPositions(shown);
    EXPECT_GE(shown.size(), out.size()) << "frame " << f;
    EXPECT_LE(shown.size(), n - 1) << "frame " << f << ": the fallen archer's marker stayed";
    if (f == 1) expectShown(out, f);
    engine->RunHeadlessFrame();
  }
  EXPECT_EQ(m->shownTargetMarkers(), 0);
}

// The path answers the squad: drawn dimmed, with no landing points, while
// no archer holds an arrow, flashed and faded when its lift fires nothing
// (the volley is still released, as ever), and gone within a second of a
// real volley's landing.
TEST_F(SmallLevelTest, ThePathShowsReadinessAFailedStrokeAndFadesOnceTheVolleyLands) {
  Boot();
  TapToStart();
  size_t n = Archers();
  AimMarkers* m = Markers();
  LineRenderer* used = m->usedLine.get();
  LineRenderer* drawn = DrawManager::Ins()->GetComponent<LineRenderer>();
  ASSERT_TRUE(used && drawn);
  const float drawnAlpha = drawn->startColor.a;
  auto fadeFrames = static_cast<int>(std::ceil(m->fadeTime / kFrame)) + 1;
  DragUntil({150, 1150}, n + 2);
  EXPECT_TRUE(m->SquadReady());
  EXPECT_EQ(m->pathTint(), Color::White());
  Lift();
  ASSERT_EQ(m->shownTargetMarkers(), static_cast<int>(n));
  int f = 0;
  for (; f < 200 && m->SquadReady(); f++) engine->RunHeadlessFrame();
  ASSERT_FALSE(m->SquadReady()) << "the archers never stood unarmed";

  // A stroke while every archer is between release and re-arm.
  size_t volleys = TraceEvents("volley").size();
  Input::FeedPointerDown({150, 1300});
  engine->RunHeadlessFrame();
  for (int k = 1; k <= 3; k++) {
    Input::FeedPointerMove({150.0f + 40.0f * k, 1300});
    engine->RunHeadlessFrame();
  }
  ASSERT_FALSE(m->SquadReady());
  EXPECT_EQ(m->pathTint(), m->unreadyTint);
  EXPECT_EQ(m->shownAimMarkers(), 0) << "landing points for arrows nobody holds";
  EXPECT_NEAR(drawn->startColor.a, drawnAlpha * m->unreadyTint.a, 1e-5f);
  at_ = {270, 1300};
  Lift();
  EXPECT_EQ(TraceEvents("volley").size(), volleys + 1) << "the lift is still a release";
  EXPECT_EQ(m->pathTint().r, m->failTint.r);
  EXPECT_GT(m->pathTint().a, 0.5f);
  Frames(fadeFrames);
  EXPECT_EQ(used->positionCount(), 0);
  EXPECT_EQ(drawn->startColor.a, 0);

  // Armed again: a real volley keeps its path until it is down, then fades.
  for (f = 0; f < 200 && !m->SquadReady(); f++) engine->RunHeadlessFrame();
  ASSERT_TRUE(m->SquadReady());
  for (f = 0; f < 240 && m->shownTargetMarkers() > 0; f++) engine->RunHeadlessFrame();  // the first volley is down
  DragUntil({150, 1150}, n + 2);
  Lift();
  ASSERT_GT(m->shownTargetMarkers(), 0);
  for (f = 0; f < 240 && m->shownTargetMarkers() > 0; f++) {
    EXPECT_GT(used->positionCount(), 0) << "frame " << f;
    EXPECT_EQ(m->pathTint(), Color::White()) << "frame " << f;
    engine->RunHeadlessFrame();
  }
  ASSERT_EQ(m->shownTargetMarkers(), 0);
  Frames(fadeFrames);
  EXPECT_LE(m->fadeTime, 1.0f);
  EXPECT_EQ(used->positionCount(), 0);
  EXPECT_EQ(drawn->startColor.a, 0);
}

// Every death in the trace has a burst at the body on its own frame; the
// winning kill's is the bigger one and punches the picture; the completion
// panel then tells the kills and arrows the bot counted.
TEST_F(AimAndFeedbackTest, EveryKillBurstsOnItsFrameAndThePanelTellsTheLevel) {
  Boot();
  Autoplay bot(1);
  PlayFeedback* fb = PlayFeedback::current();
  ASSERT_NE(fb, nullptr);
  size_t deathsSeen = 0;
  std::vector<const BurstEffect*> bursts;
  bool punched = false;
  for (int f = 0; f < 60 * 120 && !bot.done(); f++) {
    bot.BeforeFrame();
    engine->RunHeadlessFrame();
    for (const std::string& d : DeathsWithoutBurst(deathsSeen)) ADD_FAILURE() << "no burst on the frame of " << d;
    if (GameController::IsCompleted() && !punched) {
      punched = true;
      EXPECT_GT(fb->cameraOffset().Magnitude(), 0.1f);
      fb->PlayingBursts(bursts);
      bool big = std::any_of(bursts.begin(), bursts.end(), [&](const BurstEffect* b) {
        return b->size() == fb->lastKillSize && b->age() <= kFrame + 1e-5f;
      });
      EXPECT_TRUE(big) << "the winning kill has no bigger burst";
    }
  }
  EXPECT_GT(deathsSeen, 0u);
  ASSERT_EQ(bot.results().size(), 1u);
  const LevelResult& r = bot.results()[0];
  ASSERT_EQ(r.result, "won");
  EXPECT_EQ(fb->kills(), r.kills);
  EXPECT_EQ(fb->arrows(), r.arrows);
  // The punch settles within its time, and the picture is back where it was.
  Frames(static_cast<int>(fb->punchTime / kFrame) + 2);
  EXPECT_EQ(fb->cameraOffset().Magnitude(), 0.0f);
  EXPECT_EQ(Camera::main()->drawOffset.Magnitude(), 0.0f);
  Text* summary = nullptr;
  for (Text* t : Scene::FindObjectsOfType<Text>())
    if (t->object()->name == "Summary") summary = t;
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text, LevelSummary::SummaryLine(r.kills));
}

// Plays level 1 with the bot and returns the whole trace; with `bare` the
// markers and kill effects are switched off before the first frame.
std::string PlayLevelOne(Engine& engine, bool bare) {
  Store::SetInt("Level", 1);
  Store::SetInt("FirstLaunch", 0);
  Trace::ClearCaptured();
  Scene::Load(0);
  if (bare) {
    Scene::FindObjectOfType<PlayFeedback>()->object()->SetActive(false);
    Scene::FindObjectOfType<AimMarkers>()->object()->SetActive(false);
  }
  Autoplay bot(1);
  for (int f = 0; f < 60 * 120 && !bot.done(); f++) {
    bot.BeforeFrame();
    engine.RunHeadlessFrame();
  }
  return Trace::captured();
}

TEST_F(AimAndFeedbackTest, MarkersAndKillEffectsLeaveTheTraceUnchanged) {
  std::string first = PlayLevelOne(*engine, false);
  ASSERT_NE(first.find("\"COMPLETE\""), std::string::npos);
  Restart();
  std::string again = PlayLevelOne(*engine, false);
  Restart();
  std::string bare = PlayLevelOne(*engine, true);
  EXPECT_TRUE(first == again) << "two runs of the same input differ";
  EXPECT_TRUE(first == bare) << "the effects changed what the game did";
}

}  // namespace

namespace {

Vector3 ArcherCentre() {
  Vector3 c;
  const auto& archers = PlayerManager::Ins()->playerList;
  for (Player* p : archers) c = c + p->node()->position();
  return c * (1.0f / static_cast<float>(archers.size()));
}

// An arrow loosed at a soldier's lead mark comes down on that soldier.
TEST_F(SmallLevelTest, AnArrowAtALeadMarkHitsItsSoldier) {
  Boot(1);
  TapToStart();
  Frames(40);  // the soldiers get going
  LeadCue* cue = Scene::FindObjectOfType<LeadCue>();
  ASSERT_NE(cue, nullptr);
  auto& enemies = EnemyManager::Ins()->enemyList;
  ASSERT_FALSE(enemies.empty());
  EXPECT_EQ(cue->shown(), static_cast<int>(enemies.size()));
  // The left-most soldier: the rest of the volley lands beside it, toward the others.
  Enemy* e = *std::min_element(enemies.begin(), enemies.end(),
                               [](Enemy* a, Enemy* b) { return a->node()->position().x < b->node()->position().x; });
  Vector3 at = e->node()->position();
  Vector3 v = e->GetComponent<NavMeshAgent>()->velocity();
  ASSERT_GT(v.Magnitude(), 0.5f);
  Vector3 mark = cue->Lead(at, v, ArcherCentre());
  Vector3 ahead = mark - at;
  EXPECT_GT(Vector3::Dot(ahead, v), 0) << "the mark is not ahead of the soldier";
  Vector3 s = Camera::main()->WorldToScreenPoint(mark);
  Input::FeedPointerDown({s.x + 3, s.y});
  engine->RunHeadlessFrame();
  Input::FeedPointerMove({s.x, s.y});  // the path's first point, archer 0's
  engine->RunHeadlessFrame();
  for (int k = 1; k <= 4; k++) {
    Input::FeedPointerMove({s.x - 25.0f * k, s.y});
    engine->RunHeadlessFrame();
  }
  Input::FeedPointerUp({s.x - 100, s.y});
  engine->RunHeadlessFrame();
  ASSERT_FALSE(DrawManager::Ins()->drawList.empty());
  Vector3 first = DrawManager::Ins()->drawList[0];
  // Within the pointer's pixel at that depth.
  EXPECT_NEAR(first.x, mark.x, 0.25f);
  EXPECT_NEAR(first.z, mark.z, 0.25f);
  for (int f = 0; f < 180 && !e->isDead; f++) engine->RunHeadlessFrame();
  EXPECT_TRUE(e->isDead) << "the arrows came down away from the soldier";
}

// Marks shown are the marks counted, one for each soldier still walking;
// as soldiers fall and the level ends they go, down to none.
TEST_F(AimAndFeedbackTest, LeadMarksGoWhenNoLongerNeeded) {
  Boot(1);
  LeadCue* cue = Scene::FindObjectOfType<LeadCue>();
  ASSERT_NE(cue, nullptr);
  auto activeMarks = [&] {
    int n = 0;
    for (const Node* c : cue->node()->children()) n += c->object()->activeSelf() ? 1 : 0;
    return n;
  };
  Autoplay bot(1);
  int most = 0;
  for (int f = 0; f < 60 * 120 && !bot.done(); f++) {
    bot.BeforeFrame();
    engine->RunHeadlessFrame();
    most = std::max(most, cue->shown());
    ASSERT_EQ(activeMarks(), cue->shown()) << "frame " << f;
    ASSERT_LE(cue->shown(), static_cast<int>(EnemyManager::Ins()->enemyList.size())) << "frame " << f;
  }
  EXPECT_GT(most, 0);
  Frames(2);
  EXPECT_EQ(cue->shown(), 0);
  EXPECT_EQ(activeMarks(), 0);
}

TEST_F(AimAndFeedbackTest, LeadMarksShowOnlyOnTheFirstLevels) {
  for (int level : {1, 3, 4, 7}) {
    SCOPED_TRACE(level);
    Boot(level);
    TapToStart();
    Frames(40);
    LeadCue* cue = Scene::FindObjectOfType<LeadCue>();
    ASSERT_NE(cue, nullptr);
    if (level <= cue->lastLevel) {
      EXPECT_GT(cue->shown(), 0);
    } else {
      EXPECT_EQ(cue->shown(), 0);
    }
  }
}

// The drawing hint is for learners: it goes once the lead marks go.
TEST_F(AimAndFeedbackTest, TheDrawingHintShowsOnlyOnTheFirstLevels) {
  for (int level : {1, 3, 4, 60}) {
    SCOPED_TRACE(level);
    Boot(level);
    TapToStart();
    LevelHint* hint = Scene::FindObjectOfType<LevelHint>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->lastLevel, Scene::FindObjectOfType<LeadCue>()->lastLevel);
    Text* text = hint->GetComponent<Text>();
    EXPECT_EQ(text->isActiveAndEnabled(), level <= hint->lastLevel);
  }
}

}  // namespace

namespace {

// Blades kill the archers of a level nobody shoots in: each death bursts
// on its frame too, and counts as no kill.
TEST_F(AimAndFeedbackTest, ArchersCutDownByBladesBurstAndCountNoKill) {
  Boot();
  TapToStart();
  size_t seen = 0;
  for (int f = 0; f < 60 * 90 && !GameController::IsGameOver(); f++) {
    engine->RunHeadlessFrame();
    for (const std::string& d : DeathsWithoutBurst(seen)) ADD_FAILURE() << "no burst on the frame of " << d;
  }
  ASSERT_TRUE(GameController::IsGameOver());
  EXPECT_FALSE(TraceEvents("strike").empty());
  EXPECT_EQ(PlayFeedback::current()->kills(), 0);
  EXPECT_EQ(PlayFeedback::current()->arrows(), 0);
}

class SeededGameTest : public AimAndFeedbackTest {
 protected:
  EngineOptions Options() override {
    EngineOptions o = AimAndFeedbackTest::Options();
    o.seed = 1;  // this seed drops a bomb mid-field on level 1
    return o;
  }
};

// An arrow through the bomb: on the frame of the explosion a blast burst
// plays where it stood and the picture shakes, while the camera itself
// stays where the scene put it.
TEST_F(SeededGameTest, AnExplosionBlastsAndShakesThePictureOnly) {
  Boot();
  TapToStart();
  SceneObject* bomb = Scene::Find("Bomb");
  ASSERT_NE(bomb, nullptr) << "seed 1 no longer drops a bomb on level 1";
  Vector3 at = bomb->node()->position();
  Camera* cam = Camera::main();
  Vector3 camAt = cam->node()->position();
  Vector3 s = cam->WorldToScreenPoint(at);
  Input::FeedPointerDown({s.x - 110, s.y});
  engine->RunHeadlessFrame();
  for (int k = 0; k <= 22; k++) {
    Input::FeedPointerMove({s.x - 110 + 10.0f * k, s.y});
    engine->RunHeadlessFrame();
  }
  Input::FeedPointerUp({s.x + 110, s.y});
  PlayFeedback* fb = PlayFeedback::current();
  std::vector<const BurstEffect*> bursts;
  bool blasted = false;
  for (int f = 0; f < 240 && !blasted; f++) {
    engine->RunHeadlessFrame();
    if (TraceEvents("explosion").empty()) continue;
    blasted = true;
    fb->PlayingBursts(bursts);
    bool here = std::any_of(bursts.begin(), bursts.end(), [&](const BurstEffect* b) {
      return Vector3::Distance(b->node()->position(), at) < 0.01f && b->duration > 0.8f;
    });
    EXPECT_TRUE(here) << "no blast where the bomb stood";
    EXPECT_GT(fb->cameraOffset().Magnitude(), 0.05f);
    EXPECT_EQ(cam->drawOffset.x, fb->cameraOffset().x);
  }
  ASSERT_TRUE(blasted) << "the volley missed the bomb";
  EXPECT_EQ(cam->node()->position().x, camAt.x);
  EXPECT_EQ(cam->node()->position().z, camAt.z);
  Frames(60);
  EXPECT_EQ(fb->cameraOffset().Magnitude(), 0) << "the shake does not settle";
}

}  // namespace

}  // namespace volley
