/*
 * Checks the interface's drawing at two levels: the vertices and batches built on the CPU, and the
 * pixels of an offscreen screenshot. Widgets become quads of six vertices in drawing order, whose
 * mode tells plain shapes (0), text (1) and pictures (2) apart. Batches are runs of those vertices
 * that can be drawn together. The offscreen tests run frames at half the reference size, save an
 * image and probe it in the same y-up pixel coordinates that the layout uses.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "interface_test_util.h"
#include "platform/core/picture.h"
#include "platform/interface/interface.h"
#include "platform/interface/overlay.h"
#include "platform/render/render_server.h"

namespace volley {

namespace {

// Starts inverted so that the first point sets all four limits; with no points it stays inverted.
struct Box {
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};
// Covers the vertices from "from" up to, but not including, from + count. The caller must keep
// that range inside the vector, as it is not checked here.
Box Bounds(const std::vector<OverlayVertex>& v, size_t from, size_t count) {
  Box b;
  for (size_t i = from; i < from + count; i++) {
    b.minX = std::min(b.minX, v[i].x);
    b.maxX = std::max(b.maxX, v[i].x);
    b.minY = std::min(b.minY, v[i].y);
    b.maxY = std::max(b.maxY, v[i].y);
  }
  return b;
}

struct FillCase {
  const char* direction;
  float fill;
  Box expected;  // the drawn part of a 400 x 100 bar at (340, 910)
};

// The 400 x 100 bar is centred on a 1080 x 1920 screen, so it spans x 340 to 740 and y 910 to
// 1010. A quarter from the left ends at 340 + 100 = 440, and a quarter from the right starts at
// 740 - 100 = 640. With y up, filling from the top keeps y 960 to 1010.
TEST_F(InterfaceTest, FillAmountCutsTheBarFromItsStartEdge) {
  const FillCase cases[] = {
      {"LeftToRight", 0.25f, {340, 910, 440, 1010}}, {"RightToLeft", 0.25f, {640, 910, 740, 1010}},
      {"BottomToTop", 0.5f, {340, 910, 740, 960}},   {"TopToBottom", 0.5f, {340, 960, 740, 1010}},
      {"LeftToRight", 1.0f, {340, 910, 740, 1010}},
  };
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "InterfaceRect", "sizeDelta": [400, 100]},
      {"type": "Image", "shape": "RoundedRect", "cornerRadius": 30}]}]}]})");
  auto* img = Obj("Canvas/Bar")->GetComponent<Image>();
  for (const FillCase& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.fill));
    bool ok = false;
    // The null pointer just selects the enum by its type. The loop finds the value for the case's
    // name, and ok catches a name that the enum does not have.
    for (auto& [n, v] : EnumNames(static_cast<FillDirection*>(nullptr)))
      if (std::string(n) == c.direction) img->fillDirection = v, ok = true;
    ASSERT_TRUE(ok);
    img->SetFillAmount(c.fill);
    std::vector<OverlayVertex> v = BuildOverlayVertices();
    // One quad as two triangles; a fill moves its edges and adds no vertices.
    ASSERT_EQ(v.size(), 6u);
    Box b = Bounds(v, 0, 6);
    EXPECT_NEAR(b.minX, c.expected.minX, 1e-3);
    EXPECT_NEAR(b.minY, c.expected.minY, 1e-3);
    EXPECT_NEAR(b.maxX, c.expected.maxX, 1e-3);
    EXPECT_NEAR(b.maxY, c.expected.maxY, 1e-3);
    // The rounded shape is that of the whole bar, so a cut does not round the cut edge.
    EXPECT_NEAR(v[0].p1, 200, 1e-3);
    // For plain shapes p1 and p2 are half the width and height of the uncut bar, and p3 is the
    // corner radius.
    EXPECT_NEAR(v[0].p2, 50, 1e-3);
    EXPECT_NEAR(v[0].p3, 30, 1e-3);
    // The hit test keeps the whole rectangle.
    EXPECT_TRUE(img->rect()->Contains({735, 915}));
  }
  // An empty bar adds no quad at all, rather than one of zero width.
  img->SetFillAmount(0);
  EXPECT_TRUE(BuildOverlayVertices().empty());
  // Amounts above 1 are clamped by the setter.
  img->SetFillAmount(7);
  EXPECT_EQ(img->fillAmount, 1);
}

TEST_F(InterfaceTest, OneFrameOfTheInterfaceIsOneBatchInDrawingOrder) {
  BuildFile("interface/panels.json");
  std::vector<OverlayVertex> v = BuildOverlayVertices();
  // Background, button, four outlines then four letters, hint, corner circle.
  ASSERT_EQ(v.size(), 6u * (2 + 8 + 2));
  Box background = Bounds(v, 0, 6);
  EXPECT_EQ(background.maxX, 1080);
  EXPECT_EQ(background.maxY, 1920);
  EXPECT_EQ(v[0].mode, 0);
  Box button = Bounds(v, 6, 6);
  EXPECT_NEAR(button.minX, 340, 1e-3);
  EXPECT_NEAR(button.minY, 680, 1e-3);
  // Quads 2 to 5 are the outlines of the four letters and 6 to 9 the letters themselves, so quad q
  // + 4 is the fill belonging to outline q. All outlines come first, so none covers a neighbouring
  // letter.
  for (size_t q = 2; q < 10; q++) {
    EXPECT_EQ(v[q * 6].mode, 1) << q;
    bool outlinePass = q < 6;
    // In text quads p1 holds the outline width, unlike in shapes, where it is half the width.
    EXPECT_EQ(v[q * 6].p1 > 0, outlinePass) << "outline width of quad " << q;
    Box glyph = Bounds(v, q * 6, 6);
    EXPECT_GT(glyph.minX, button.minX);
    EXPECT_LT(glyph.maxX, button.maxX);
    // The outline pass draws the same quad in the outline colour.
    if (outlinePass) {
      Box fill = Bounds(v, (q + 4) * 6, 6);
      EXPECT_EQ(glyph.minX, fill.minX);
      EXPECT_LT(v[q * 6].r, 0.5f);
      EXPECT_EQ(v[(q + 4) * 6].r, 1);
    }
  }
  EXPECT_NEAR(v[11 * 6].p3, 80, 1e-3) << "the corner button is a circle of radius 80";
  // A hidden panel takes its widgets out; a pressed button darkens.
  Obj("Canvas/PanelMenu")->SetActive(false);
  // The button, its label and the hint go with the panel; the background and the corner circle
  // remain.
  EXPECT_EQ(BuildOverlayVertices().size(), 6u * 2);
  Obj("Canvas/PanelMenu")->SetActive(true);
  Frames(1);
  Input::FeedPointerDown({540, 760});
  Frames(1);
  std::vector<OverlayVertex> pressed = BuildOverlayVertices();
  // Vertex 6 starts the button's quad. Pressing multiplies the colour by 0.8 and leaves the
  // opacity alone.
  EXPECT_NEAR(pressed[6].r, v[6].r * 0.8f, 1e-4);
  EXPECT_NEAR(pressed[6].a, v[6].a, 1e-4);
}

// A 4 x 4 picture: red, green over blue, white; returned loaded.
Picture QuadrantPicture(const std::string& dir) {
  std::vector<unsigned char> rgba;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      bool top = y < 2, left = x < 2;
      unsigned char px[4] = {0, 0, 0, 255};
      if (top && left) px[0] = 255;
      if (top && !left) px[1] = 255;
      if (!top && left) px[2] = 255;
      if (!top && !left) px[0] = px[1] = px[2] = 255;
      rgba.insert(rgba.end(), px, px + 4);
    }
  std::string file = dir + "/quadrants.png";
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(Picture::WritePng(file, 4, 4, rgba.data()));
  return Picture::LoadPng(file);
}

TEST_F(InterfaceTest, BatchesSplitOnlyWhereThePictureChanges) {
  // Both are loaded from identical pixels but are separate objects, so the split expected below
  // depends on which Picture is used and not on its contents.
  Picture x = QuadrantPicture(dataDir), y = QuadrantPicture(dataDir);
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "A", "components": [{"type": "InterfaceRect"}, {"type": "Image"}]},
    {"name": "P1", "components": [{"type": "InterfaceRect"}, {"type": "Image"}]},
    {"name": "T", "components": [{"type": "InterfaceRect"}, {"type": "Text", "text": "HI"}]},
    {"name": "P2", "components": [{"type": "InterfaceRect"}, {"type": "Image"}]},
    {"name": "P3", "components": [{"type": "InterfaceRect"}, {"type": "Image"}]},
    {"name": "B", "components": [{"type": "InterfaceRect"}, {"type": "Image"}]}]}]})");
  Obj("Canvas/P1")->GetComponent<Image>()->picture = &x;
  Obj("Canvas/P2")->GetComponent<Image>()->picture = &x;
  Obj("Canvas/P3")->GetComponent<Image>()->picture = &y;
  // Plain shapes and text fit into a batch with any picture. A, P1, the two letters and P2 share
  // x, which makes 30 vertices; P3 brings in y and starts a new batch, which B then joins with 12
  // in all.
  OverlayFrame f = BuildOverlay();
  ASSERT_EQ(f.batches.size(), 2u);
  EXPECT_EQ(f.batches[0].picture, &x);
  EXPECT_EQ(f.batches[0].first, 0u);
  EXPECT_EQ(f.batches[0].count, 6u * 5);  // A, P1, two letters, P2
  EXPECT_EQ(f.batches[1].picture, &y);
  EXPECT_EQ(f.batches[1].count, 6u * 2);
  EXPECT_EQ(f.batches[1].first + f.batches[1].count, f.vertices.size());
  // Vertex 6 is the first of P1, after A's quad.
  EXPECT_EQ(f.vertices[6].mode, 2);
}

class OffscreenInterfaceTest : public InterfaceTest {
 protected:
  // Keeps the base fixture's options and changes what a real render at half the reference size
  // needs.
  EngineOptions Options() override {
    EngineOptions o = InterfaceTest::Options();
    o.offscreen = true;
    o.screenWidth = 540;
    o.screenHeight = 960;
    return o;
  }
};

// Compares red, green and blue separately and ignores alpha.
bool Near(Color a, Color b, float tol) {
  return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol;
}

TEST_F(OffscreenInterfaceTest, PanelColoursAndWhiteLetterPixelsShowWhereExpected) {
  auto* render = engine->GetServer<RenderServer>();
  ASSERT_NE(render, nullptr) << "the offscreen backend did not start";
  ASSERT_NE(engine->GetServer<InterfaceServer>(), nullptr);
  BuildFile("interface/panels.json");
  // The screenshot shows what was last drawn, so frames have to run after the scene is built.
  Frames(2);
  EXPECT_EQ(engine->GetServer<InterfaceServer>()->lastDrawCalls(), 1);
  std::string file = dataDir + "/overlay.png";
  // Setting this variable to a path writes the image there, where it can be looked at after the
  // run.
  if (const char* keep = std::getenv("VOLLEY_KEEP_SCREENSHOT")) file = keep;
  ASSERT_TRUE(render->SaveScreenshot(file));
  Picture p = Picture::LoadPng(file);
  ASSERT_EQ(p.width(), 540);
  ASSERT_EQ(p.height(), 960);
  const Color blue{0.1f, 0.2f, 0.6f}, orange{0xE8 / 255.0f, 0xA0 / 255.0f, 0x20 / 255.0f}, white{1, 1, 1};
  // Half-size screen: the button spans x 170..370, y 340..420.
  EXPECT_TRUE(Near(p.GetPixel(50, 380), blue, 0.02f));
  EXPECT_TRUE(Near(p.GetPixel(180, 350), orange, 0.02f));
  EXPECT_TRUE(Near(p.GetPixel(360, 410), orange, 0.02f));
  // The rounded corner lets the backdrop through.
  EXPECT_TRUE(Near(p.GetPixel(170, 340), blue, 0.05f));
  // The hint is a white non-target image at (270, 680).
  EXPECT_TRUE(Near(p.GetPixel(270, 680), white, 0.02f));
  int whiteInLabel = 0, darkInLabel = 0, whiteAroundLabel = 0;
  for (int y = 340; y < 420; y++)
    for (int x = 170; x < 370; x++) {
      Color c = p.GetPixel(x, y);
      // Adds 1 for a match, as a bool converts to an integer.
      whiteInLabel += Near(c, white, 0.05f);
      darkInLabel += c.r < 0.25f && c.g < 0.25f && c.b < 0.3f;
    }
  // The full-width band below the button holds background alone, so a white pixel here would be a
  // stray glyph or a misplaced quad.
  for (int y = 100; y < 300; y++)
    for (int x = 0; x < 540; x++) whiteAroundLabel += Near(p.GetPixel(x, y), white, 0.05f);
  EXPECT_GT(whiteInLabel, 200) << "the letters of PLAY";
  EXPECT_GT(darkInLabel, 50) << "their outline";
  EXPECT_EQ(whiteAroundLabel, 0);
}

// The picture covers the whole 540 x 960 screen, so its quadrants meet at (270, 480). At half fill
// the right half disappears and the black backdrop shows. The probe at x = 200 must stay red: a
// picture squeezed into the remaining 270 pixels would change to green at x = 135.
TEST_F(OffscreenInterfaceTest, PicturesStretchOverTheRectangleAndAFillCutsThem) {
  auto* render = engine->GetServer<RenderServer>();
  ASSERT_NE(render, nullptr) << "the offscreen backend did not start";
  Picture quadrants = QuadrantPicture(dataDir);
  Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
      "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 1]}]},
    {"name": "Pic", "components": [{"type": "InterfaceRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
      "sizeDelta": [0, 0]}, {"type": "Image"}]}]}]})");
  auto* img = Obj("Canvas/Pic")->GetComponent<Image>();
  // The widget holds a plain pointer, so the picture has to outlive the frames drawn below.
  img->picture = &quadrants;
  const Color red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1}, black{0, 0, 0};
  struct Probe {
    int x, y;
    Color full, half;
  } probes[] = {
      {100, 800, red, red},   {200, 800, red, red},     {440, 800, green, black},
      {100, 150, blue, blue}, {440, 150, white, black},
  };
  std::string file = dataDir + "/pictures.png";
  for (float fill : {1.0f, 0.5f}) {
    img->SetFillAmount(fill);
    // The new fill reaches the image with the next frame, so this must come before the screenshot.
    Frames(1);
    ASSERT_TRUE(render->SaveScreenshot(file));
    Picture p = Picture::LoadPng(file);
    for (auto& pr : probes) {
      Color want = fill == 1 ? pr.full : pr.half;
      Color got = p.GetPixel(pr.x, pr.y);
      EXPECT_TRUE(Near(got, want, 0.05f))
          << "fill " << fill << " at " << pr.x << "," << pr.y << ": " << got.r << " " << got.g << " " << got.b;
    }
  }
  // The backdrop and the picture share one draw.
  EXPECT_EQ(engine->GetServer<InterfaceServer>()->lastDrawCalls(), 1);
}

}  // namespace

}  // namespace volley
