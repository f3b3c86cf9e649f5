// Level pictures of every PNG kind read as their exact 8-bit colours, and a
// picture or level that would place no side or an army no phone can run is
// refused at load, naming the file, its size and the budget.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "level/formation.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/picture.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

using Bytes = std::vector<unsigned char>;

// CRC-32 worked out bit by bit, lowest bit first. The result is the running value without the
// closing inversion, which Chunk applies.
uint32_t Crc(const unsigned char* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c;
}

// Highest byte first, as PNG stores its numbers: 100000 is 0x000186A0 and goes out as 00 01 86 A0.
void Put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// The length counts the body alone, while the checksum covers the type and the body. That is why
// the two are joined in typed first.
void Chunk(Bytes& out, const char* type, const Bytes& body) {
  Put32(out, static_cast<uint32_t>(body.size()));
  // Takes exactly four characters and leaves out the terminating zero, so type must be at least
  // four long.
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  Put32(out, Crc(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

// A PNG of any colour type and depth from its raw scanlines (filter bytes
// added here), deflated as stored blocks so no compressor is needed.
Bytes Png(int width, int height, int depth, int colourType, const Bytes& samples,
          const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr.insert(ihdr.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colourType), 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  // The extra chunks stand between IHDR and IDAT in the order given. PNG wants PLTE before tRNS
  // and both before the image data, so the caller lists them that way.
  for (auto& [type, body] : extra) Chunk(out, type, body);
  // The row length comes from the samples and not from width and depth, so samples smaller than a
  // byte must arrive already packed. height must not be 0, and samples should divide evenly into
  // rows.
  size_t rowBytes = samples.size() / static_cast<size_t>(height);
  Bytes raw;
  for (int y = 0; y < height; y++) {
    // Filter type 0: the row's bytes stand as they are.
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + static_cast<long>(rowBytes) * y,
               samples.begin() + static_cast<long>(rowBytes) * (y + 1));
  }
  // The two bytes of the zlib header. Read as one number they must divide by 31, and 0x7801 is 31
  // x 991.
  Bytes z = {0x78, 0x01};
  // A stored block gives its length in 16 bits, so it holds at most 65535 bytes. 70000 raw bytes
  // make two blocks, of 65535 and 4465.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    // The low bit marks the last block and the zero bits above it mean "stored". Since a stored
    // block starts on a byte boundary, the header fills one whole byte.
    z.push_back(at + n >= raw.size() ? 1 : 0);
    // The length and then its complement, both low byte first, unlike the rest of the PNG. Three
    // bytes give 03 00 FC FF.
    z.insert(z.end(), {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                       static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    if (raw.empty()) break;
  }
  // Adler-32 over the raw bytes, filter bytes included. For Grey8 these are 0, 32 and 224: a goes
  // 1, 33, 257 and b goes 1, 34, 291, which gives 0x01230101.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// The expected colours are red, green, blue and alpha from 0 to 255.
struct Kind {
  const char* name;
  Bytes png;  // two pixels, top-left then top-right, one row
  std::array<int, 4> left, right;
};
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

std::vector<Kind> Kinds() {
  // 16-bit samples written as k * 257 stand for the 8-bit k.
  auto w16 = [](std::initializer_list<int> ks) {
    Bytes b;
    for (int k : ks) {
      // The same byte twice, high then low: 0x20 becomes 0x2020 = 8224 = 32 x 257.
      b.push_back(static_cast<unsigned char>(k));
      b.push_back(static_cast<unsigned char>(k));
    }
    return b;
  };
  Bytes gamma;  // gAMA 1/1.0: a reader applying it would change every colour
  // gAMA holds the value times 100000, so this is 1.0.
  Put32(gamma, 100000);
  // Small samples are packed from the high bit down. Grey1's 0x80 is 1 then 0, so white then
  // black. Grey2's 0x30 is 0 then 3; 3 is the brightest and becomes 255, and tRNS names 3, so the
  // right pixel is transparent. In the palette case the left pixel is entry 1, whose alpha is
  // 0x00.
  return {
      {"Grey8", Png(2, 1, 8, 0, {0x20, 0xE0}), {0x20, 0x20, 0x20, 255}, {0xE0, 0xE0, 0xE0, 255}},
      {"Grey16", Png(2, 1, 16, 0, w16({0x20, 0xE0})), {0x20, 0x20, 0x20, 255}, {0xE0, 0xE0, 0xE0, 255}},
      {"GreyAlpha8", Png(2, 1, 8, 4, {0x20, 0x80, 0xE0, 0xFF}), {0x20, 0x20, 0x20, 0x80}, {0xE0, 0xE0, 0xE0, 255}},
      {"GreyAlpha16",
       Png(2, 1, 16, 4, w16({0x20, 0x80, 0xE0, 0xFF})),
       {0x20, 0x20, 0x20, 0x80},
       {0xE0, 0xE0, 0xE0, 255}},
      {"Rgb16",
       Png(2, 1, 16, 2, w16({0x20, 0x60, 0xE0, 0xE0, 0x30, 0x20})),
       {0x20, 0x60, 0xE0, 255},
       {0xE0, 0x30, 0x20, 255}},
      {"Rgba16",
       Png(2, 1, 16, 6, w16({0x20, 0x60, 0xE0, 0x80, 0xE0, 0x30, 0x20, 0xFF})),
       {0x20, 0x60, 0xE0, 0x80},
       {0xE0, 0x30, 0x20, 255}},
      {"PaletteWithTransparency",
       Png(2, 1, 8, 3, {1, 0}, {{"PLTE", {0x20, 0x60, 0xE0, 0xE0, 0x30, 0x20}}, {"tRNS", {0xFF, 0x00}}}),
       {0xE0, 0x30, 0x20, 0},
       {0x20, 0x60, 0xE0, 255}},
      {"Grey1", Png(2, 1, 1, 0, {0x80}), {255, 255, 255, 255}, {0, 0, 0, 255}},
      {"GreyWithTransparency",
       Png(2, 1, 8, 0, {0x20, 0xE0}, {{"tRNS", {0x00, 0x20}}}),
       {0x20, 0x20, 0x20, 0},
       {0xE0, 0xE0, 0xE0, 255}},
      {"Grey2WithTransparency",
       Png(2, 1, 2, 0, {0x30}, {{"tRNS", {0x00, 0x03}}}),
       {0x00, 0x00, 0x00, 255},
       {0xFF, 0xFF, 0xFF, 0}},
      {"RgbWithGamma",
       Png(2, 1, 8, 2, {0x20, 0x60, 0xE0, 0xE0, 0x30, 0x20}, {{"gAMA", gamma}}),
       {0x20, 0x60, 0xE0, 255},
       {0xE0, 0x30, 0x20, 255}},
  };
}

class PictureKindTest : public ::testing::TestWithParam<Kind> {};

TEST_P(PictureKindTest, ReadsTheExactEightBitColours) {
  const Kind& k = GetParam();
  // The picture is a PNG by libpng's own check, not only by ours.
  const std::string file = MakeTempDir("kind") + "/" + k.name + ".png";
  ASSERT_TRUE(Files::WriteBytes(file, k.png.data(), k.png.size(), false));
  // Needs pngfix on the path. A failure here points at Png() above and not at the reader under
  // test.
  RunResult check = RunCommand("pngfix " + file);
  EXPECT_EQ(check.status, 0) << check.out;
  Picture p = Picture::FromBytes(k.png.data(), k.png.size(), k.name);
  ASSERT_EQ(p.width(), 2);
  ASSERT_EQ(p.height(), 1);
  for (auto [x, want] : {std::pair{0, k.left}, std::pair{1, k.right}}) {
    Color c = p.GetPixel(x, 0);
    // The channels are floats from 0 to 1. Adding a half rounds to the nearest whole, where a
    // plain cast would turn 31.9999 into 31.
    std::array<int, 4> got = {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                              static_cast<int>(c.b * 255 + 0.5f), static_cast<int>(c.a * 255 + 0.5f)};
    EXPECT_EQ(got, want) << "pixel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Pngs, PictureKindTest, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the game writes (screenshots, frame strips) passes libpng's own
// check and reads back to the same pixels.
TEST(PictureKindTest, AWrittenPictureIsAValidPngOfTheSamePixels) {
  // Top row: opaque blue, then half-transparent red. Bottom row: fully transparent, then opaque
  // white. With these values a picture read upside down or mirrored fails the checks below.
  const std::vector<unsigned char> px = {0x20, 0x60, 0xE0, 0xFF, 0xE0, 0x30, 0x20, 0x80,
                                         0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::string file = MakeTempDir("written") + "/shot.png";
  ASSERT_TRUE(Picture::WritePng(file, 2, 2, px.data()));
  RunResult check = RunCommand("pngfix " + file);
  EXPECT_EQ(check.status, 0) << check.out;
  Picture p = Picture::LoadPng(file);
  ASSERT_EQ(p.width(), 2);
  ASSERT_EQ(p.height(), 2);
  // Written top row first; read with (0, 0) lower-left.
  EXPECT_NEAR(p.GetPixel(1, 1).a, 0x80 / 255.0f, 1e-6f);
  // The third pixel written, at the left of the bottom row.
  EXPECT_NEAR(p.GetPixel(0, 0).a, 0.0f, 1e-6f);
  EXPECT_NEAR(p.GetPixel(1, 0).r, 1.0f, 1e-6f);
}

TEST(PictureKindTest, RowsGoBottomFirstAndDamageIsNamed) {
  Bytes twoRows = Png(1, 2, 8, 0, {0x10, 0x90});  // top row 0x10
  Picture p = Picture::FromBytes(twoRows.data(), twoRows.size(), "rows.png");
  EXPECT_NEAR(p.GetPixel(0, 0).r, 0x90 / 255.0f, 1e-6);
  EXPECT_NEAR(p.GetPixel(0, 1).r, 0x10 / 255.0f, 1e-6);
  // The last 30 bytes are the 12 of IEND and 18 of IDAT's 27. What remains of IDAT is its length,
  // its type and one of its 15 data bytes.
  Bytes cut(twoRows.begin(), twoRows.end() - 30);
  try {
    Picture::FromBytes(cut.data(), cut.size(), "cut.png");
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    ADD_FAILURE() << "a cut PNG was read";
  } catch (const ContentError& e) {
    // The name handed to FromBytes must come back in the message, since bytes in memory have no
    // path of their own.
    EXPECT_NE(std::string(e.what()).find("cut.png: "), std::string::npos) << e.what();
  }
}

// Level 1's pictures swapped in a copy of the shipped content.
struct Army {
  const char* name;
  // Each opaque pixel in a side's colour counts as one unit, so width times height is the size of
  // the army: 16 x 15 is 240.
  int archersWide, archersHigh;  // all archer pixels
  int enemiesWide, enemiesHigh;  // all soldier pixels
  bool plays;
  std::vector<std::string> said;  // in the message when refused
};
void PrintTo(const Army& a, std::ostream* os) { *os << a.name; }

// Paints one RGBA colour over the whole picture. The ASSERT leaves only this function, so after a
// failed write the calling test still goes on.
void Fill(const std::string& path, int w, int h, std::array<unsigned char, 4> colour) {
  std::vector<unsigned char> px;
  px.reserve(static_cast<size_t>(w) * h * 4);
  for (int i = 0; i < w * h; i++) px.insert(px.end(), colour.begin(), colour.end());
  ASSERT_TRUE(Picture::WritePng(path, w, h, px.data()));
}

class LevelBudgetTest : public ::testing::TestWithParam<Army> {};

TEST_P(LevelBudgetTest, RefusesAtLoadNamingTheFileSizeAndBudget) {
  const Army& a = GetParam();
  // The pictures are swapped in a copy, so the shipped content stays as it is for other tests.
  std::string content = MakeTempDir("budget-content");
  std::filesystem::copy(ShippedContentPath(), content, std::filesystem::copy_options::recursive);
  // Width 0 leaves the shipped picture.
  if (a.archersWide) Fill(content + "/levels/01_archers.png", a.archersWide, a.archersHigh, {0x20, 0x60, 0xE0, 0xFF});
  if (a.enemiesWide) Fill(content + "/levels/01_enemies.png", a.enemiesWide, a.enemiesHigh, {0xE0, 0x30, 0x20, 0xFF});
  // With an empty data folder the game starts at level 1, the level whose pictures were swapped.
  RunResult r = RunVolley("--headless --frames 3 --content " + content + " --data-dir " + MakeTempDir("budget-data"));
  if (a.plays) {
    EXPECT_EQ(r.status, 0) << r.out;
  } else {
    EXPECT_EQ(r.status, 1) << r.out;
    for (const std::string& s : a.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << " in: " << r.out;
  }
  std::error_code ec;
  std::filesystem::remove_all(content, ec);
}

// The numbers in the messages follow the constants, but the sizes in the table do not. They assume
// 256 units a picture and 384 a level, so changing a constant means changing the cases too.
const std::string kPerPicture = std::to_string(formation::kMaxUnitsPerPicture);
const std::string kPerLevel = std::to_string(formation::kMaxUnitsPerLevel);

// The cases stand on both sides of each limit: 256 plays and 257 does not; 128 + 256 = 384 plays
// and 129 + 256 = 385 does not. Two pictures of 240 each fit the picture budget, but their sum of
// 480 breaks the level's, so that message must name both files.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LevelBudgetTest,
    ::testing::Values(
        Army{"HugeArcherPicture", 4096, 4096, 0, 0, false, {"01_archers.png", "4096x4096", kPerPicture}},
        Army{"EnemyPictureOfTenThousand", 0, 0, 100, 100, false, {"01_enemies.png", "100x100", kPerPicture}},
        Army{"OneOverThePictureBudget", 0, 0, 257, 1, false, {"01_enemies.png", "257x1", kPerPicture}},
        Army{"TwoPicturesOverTheLevelBudget",
             16,
             15,
             16,
             15,
             false,
             {"01_archers.png (16x15)", "01_enemies.png (16x15)", "480", kPerLevel}},
        // One and a half times the largest shipped level plays.
        Army{"RoomForLargerLevels", 12, 3, 18, 5, true, {}}, Army{"AtThePictureBudget", 0, 0, 256, 1, true, {}},
        Army{"AtTheLevelBudget", 128, 1, 256, 1, true, {}},
        Army{"OneOverTheLevelBudget", 129, 1, 256, 1, false, {"01_archers.png (129x1)", "385", kPerLevel}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Empty {
  const char* name;
  const char* file;
  std::array<unsigned char, 4> colour;
};
void PrintTo(const Empty& e, std::ostream* os) { *os << e.name; }
class EmptySideTest : public ::testing::TestWithParam<Empty> {};

// The pictures belong to levels 3, 7 and 12, yet a three-frame run in a new data folder must
// refuse them. So the check has to cover later levels at load, not just the one about to be
// played.
TEST_P(EmptySideTest, APictureThatPlacesNoOneIsRefused) {
  const Empty& e = GetParam();
  std::string content = MakeTempDir("empty-content");
  std::filesystem::copy(ShippedContentPath(), content, std::filesystem::copy_options::recursive);
  Fill(content + "/levels/" + e.file, 3, 2, e.colour);
  RunResult r = RunVolley("--headless --frames 3 --content " + content + " --data-dir " + MakeTempDir("empty-data"));
  EXPECT_EQ(r.status, 1) << r.out;
  // The size in brackets is that of the picture painted above, 3 wide and 2 high.
  EXPECT_NE(r.out.find(e.file + std::string(" (3x2)")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("at least one"), std::string::npos) << r.out;
  std::error_code ec;
  std::filesystem::remove_all(content, ec);
}

// Three ways to place no one: the archers' colour with alpha 0, a colour that belongs to neither
// side, and the archers' own colour on the picture meant for enemies.
INSTANTIATE_TEST_SUITE_P(Pictures, EmptySideTest,
                         ::testing::Values(Empty{"TransparentArchers", "03_archers.png", {0x20, 0x60, 0xE0, 0}},
                                           Empty{"EnemiesInAnUnknownColour", "07_enemies.png", {0x21, 0x30, 0x20, 255}},
                                           Empty{
                                               "ArchersOnTheEnemyPicture", "12_enemies.png", {0x20, 0x60, 0xE0, 255}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
