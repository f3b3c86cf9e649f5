// A damaged settings file is kept aside untouched and the game starts on
// defaults; one entry that cannot be read is left out alone, with a copy of
// the file kept; damaged data files reach the caller as the JSON library's
// error and are left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/data_saver.h"
#include "flow/game_controller.h"
#include "platform/core/files.h"
#include "platform/core/scene.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/engine_fixture.h"
#include "util/a.h"

namespace volley {

namespace {

// Used for both settings files and data files. For the second kind, why holds the kind of JSON
// exception instead of words from a warning.
struct Damage {
  const char* name;
  std::string text;
  const char* why;  // what the warning must say
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::vector<Damage> StoreDamage() {
  // Half of these 76 characters is 38, which ends inside the FirstLaunch key, after a complete
  // Level entry of 9. A store that rescued what it could would give level 9, so expecting the
  // default of 1 shows that nothing is taken from a broken file.
  std::string good = "{\"entries\": {\"Level\": {\"int\": 9}, \"FirstLaunch\": {\"int\": 0}}, \"version\": 1}\n";
  // The Nonsense text contains zero bytes, so its length of 16 is given; built from the bare
  // literal, the string would end at the first zero.
  return {
      {"Truncated", good.substr(0, good.size() / 2), "not valid JSON"},
      {"Empty", "", "not valid JSON"},
      {"Nonsense", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not valid JSON"},
      {"RootIsList", "[1, 2, 3]", "entries"},
      {"EntriesIsText", "{\"entries\": \"Level=9\"}", "entries"},
  };
}

class StoreFileTest : public EngineTest {
 protected:
  std::string Settings() const { return Files::Combine(dataDir, "settings.json"); }
  // Directory order is unspecified, so callers first check that there is exactly one copy and only
  // then use element 0.
  std::vector<std::string> Aside() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dataDir))
      if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  // Collects every captured warning, whatever its source. A test that expects one therefore also
  // fails when something unrelated starts to warn.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") out.push_back(e.value("message", ""));
    return out;
  }
};

class DamagedStoreTest : public StoreFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStoreTest, IsKeptAsideAndTheGameStartsOnDefaults) {
  const Damage& d = GetParam();
  // The engine goes first, so that a save made while it shuts down cannot replace the damaged
  // text. Restart then meets exactly the bytes written here.
  engine.reset();
  ASSERT_TRUE(Files::WriteText(Settings(), d.text, false));
  Restart();

  std::vector<std::string> aside = Aside();
  ASSERT_EQ(aside.size(), 1u);
  std::string kept;
  ASSERT_TRUE(Files::ReadText(aside[0], kept));
  // Compared byte for byte: the copy must hold the damage itself and not a repaired or re-encoded
  // form.
  EXPECT_EQ(kept, d.text);
  std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(Settings()), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(d.why), std::string::npos) << warnings[0];
  // Either the syntax is broken or the shape is wrong. In both cases the player's one warning must
  // give the settings path, the line and the place of the copy, which the checks around this one
  // cover.
  EXPECT_TRUE(warnings[0].find("expected") != std::string::npos ||
              warnings[0].find("not valid JSON") != std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[0].find(": line "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(aside[0]), std::string::npos) << warnings[0];

  // Checked in the store as well as through A, because the defaults A returns would look the same
  // if an entry happened to hold the default value.
  EXPECT_TRUE(Store::entries().empty());
  EXPECT_EQ(A::GetData<int>(Data::Level), 1);
  EXPECT_TRUE(A::GetData<bool>(Data::FirstLaunch));

  // The game runs and saves on a fresh file; the damaged one stays as it was.
  Scene::Load(0);
  Frames(2);
  EXPECT_EQ(GameController::Level, 1);
  // Differs from the default of 1 and from the 9 in the damaged texts, so reading 4 after the
  // restart can only mean that this write was saved.
  A::SetData(Data::Level, 4);
  ASSERT_TRUE(Files::ReadText(aside[0], kept));
  EXPECT_EQ(kept, d.text);
  Restart();
  EXPECT_EQ(Store::GetInt("Level"), 4);
  // Still one copy: the second start found a good file and had nothing to set aside.
  EXPECT_EQ(Aside().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest, ::testing::ValuesIn(StoreDamage()),
                         [](const auto& info) { return std::string(info.param.name); });

// One entry the store cannot read, among good ones: only it is left out.
struct BadEntry {
  const char* name;
  const char* entry;  // "KEY": VALUE, put between two good entries
  const char* key;    // what the warning names
  const char* why;    // and what it says of it
  // 1, the default, when the bad entry is Level itself; otherwise 9, from the good Level entry the
  // test adds.
  int level;          // Level read afterwards
};
void PrintTo(const BadEntry& b, std::ostream* os) { *os << b.name; }

class BadEntryTest : public StoreFileTest, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(BadEntryTest, IsLeftOutAloneWithACopyKeptAndTheOthersStay) {
  const BadEntry& b = GetParam();
  std::string text = std::string("{\"version\": 1, \"entries\": {\n  \"FirstLaunch\": {\"int\": 0},\n  ") + b.entry +
                     ",\n  \"Vibration\": {\"int\": 0}\n}}\n";
  if (std::string(b.key) != "Level") text.replace(text.find("\"FirstLaunch\""), 0, "\"Level\": {\"int\": 9}, ");
  engine.reset();
  ASSERT_TRUE(Files::WriteText(Settings(), text, false));
  Restart();

  EXPECT_EQ(A::GetData<int>(Data::Level), b.level);
  // Both entries hold 0, so false shows that they were read from the file.
  EXPECT_FALSE(A::GetData<bool>(Data::FirstLaunch));
  EXPECT_FALSE(A::GetData<bool>(Data::Vibration));
  EXPECT_FALSE(Store::HasKey(b.key));
  std::vector<std::string> aside = Aside();
  ASSERT_EQ(aside.size(), 1u);
  std::string kept;
  ASSERT_TRUE(Files::ReadText(aside[0], kept));
  // The copy is the whole file and not just the entry, so nothing is lost when the store writes
  // its own file back.
  EXPECT_EQ(kept, text);
  std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  // All four parts must be in the one warning: path with line, key, reason and copy.
  for (const std::string& part :
       {Settings() + ": line 3: ", std::string("\"") + b.key + "\"", std::string(b.why), aside[0]})
    EXPECT_NE(warnings[0].find(part), std::string::npos) << part << " in " << warnings[0];

  // The file no longer holds the bad entry: the next start is quiet and keeps the rest.
  Trace::ClearCaptured();
  // The captured log was emptied first, so a warning found now comes from this start. Silence
  // means the file was rewritten without the bad entry.
  Restart();
  EXPECT_TRUE(Warnings().empty());
  EXPECT_EQ(Aside().size(), 1u);
  EXPECT_EQ(A::GetData<int>(Data::Level), b.level);
  EXPECT_FALSE(A::GetData<bool>(Data::Vibration));
}

// The numbers lie just beyond what the store can hold. 4294967296 is 2^32, which would become 0 if
// cut to 32 bits; 1e300 fits a double but not a float, whose largest value is about 3.4e38; 1e999
// fits neither. 7.0 is refused although its value is whole, because JSON reads it as a floating
// number.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadEntryTest,
    ::testing::Values(
        BadEntry{"LevelAsWholeFloat", "\"Level\": {\"int\": 7.0}", "Level", "expected {\"int\": N}", 1},
        BadEntry{"LevelAsTrue", "\"Level\": {\"int\": true}", "Level", "got {\"int\":true}", 1},
        BadEntry{"LevelIsBare", "\"Level\": 9", "Level", "expected", 1},
        BadEntry{"LevelTooLarge", "\"Level\": {\"int\": 4294967296}", "Level", "from -2147483648", 1},
        // Would wrap to -1 if read through a signed 64-bit integer.
        BadEntry{"LevelLargestUnsigned", "\"Level\": {\"int\": 18446744073709551615}", "Level", "from -2147483648", 1},
        BadEntry{"TwoKinds", "\"Level\": {\"int\": 9, \"text\": \"9\"}", "Level", "expected", 1},
        BadEntry{"UnknownKind", "\"Skin\": {\"colour\": \"red\"}", "Skin", "expected {\"int\": N}", 9},
        BadEntry{"FloatOutOfRange", "\"Volume\": {\"float\": 1e300}", "Volume", "32-bit float range", 9},
        BadEntry{"IntBeyondAnyDouble", "\"Level\": {\"int\": 1e999}", "Level", "1e999 is beyond any double", 1},
        BadEntry{"FloatBeyondAnyDouble", "\"Volume\": {\"float\": -2E+400}", "Volume", "-2E+400 is beyond", 9},
        BadEntry{"TextBeyondAnyDouble", "\"Name\": {\"text\": 1e999}", "Name", "1e999 is beyond", 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFileTest, ATopLevelFieldBeyondAnyDoubleIsLeftOutAndTheEntriesStay) {
  const std::string text = "{\"entries\": {\"Level\": {\"int\": 9}},\n\"x\": 11e400, \"y\": \"1e999\"}";
  engine.reset();
  ASSERT_TRUE(Files::WriteText(Settings(), text, false));
  Restart();
  EXPECT_EQ(A::GetData<int>(Data::Level), 9);
  std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 2: field \"x\": the number 11e400 is beyond any double"), std::string::npos)
      << warnings[0];
  ASSERT_EQ(Aside().size(), 1u);
  // A text that only looks like such a number is an ordinary field, written back.
  std::string now;
  ASSERT_TRUE(Files::ReadText(Settings(), now));
  // Json::parse throws on a number too large for a double, so this line already fails if 11e400
  // was written back.
  Json saved = Json::parse(now);
  EXPECT_FALSE(saved.contains("x"));
  // Indexing a missing key gives null instead of throwing, so a lost "y" shows up as a failed
  // comparison.
  EXPECT_EQ(saved["y"], "1e999");
  EXPECT_EQ(saved["entries"]["Level"]["int"], 9);
}

// The macro writes the conversions both ways. Its reading side demands every field, so a record
// without a name throws out_of_range even though the members have defaults.
struct Progress {
  int level = 0;
  std::string name;
  std::vector<float> times;
  NLOHMANN_DEFINE_TYPE_INTRUSIVE(Progress, level, name, times)
};

class DamagedDataFileTest : public EngineTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDataFileTest, ThrowsTheJsonErrorAndLeavesTheFile) {
  const Damage& d = GetParam();
  // A valid record is saved first and then overwritten, so the damage lies exactly where loadData
  // looks.
  DataSaver::saveData(Progress{3, "first", {1.5f, 2}}, "progress");
  ASSERT_TRUE(Files::WriteText(DataSaver::FilePath("progress"), d.text, false));
  try {
    DataSaver::loadData<Progress>("progress");
    ADD_FAILURE() << "a damaged record was read";
  } catch (const Json::exception& e) {
    EXPECT_NE(std::string(e.what()).find(d.why), std::string::npos) << e.what();
  }
  std::string after;
  ASSERT_TRUE(Files::ReadText(DataSaver::FilePath("progress"), after));
  EXPECT_EQ(after, d.text);
  // The next save replaces it with a record that reads back.
  DataSaver::saveData(Progress{4, "second", {}}, "progress");
  std::optional<Progress> p = DataSaver::loadData<Progress>("progress");
  // Must stop the test when there is no record, because the next lines dereference p.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->level, 4);
  EXPECT_EQ(p->name, "second");
}

// Broken syntax gives parse_error. Valid JSON holding the wrong kind of value gives type_error, as
// does a list where the record should be. A missing field gives out_of_range.
std::vector<Damage> DataDamage() {
  std::string good = "{\n    \"level\": 3,\n    \"name\": \"first\",\n    \"times\": [1.5, 2.0]\n}";
  return {
      {"Truncated", good.substr(0, good.size() / 2), "parse_error"},
      {"Empty", "", "parse_error"},
      {"Nonsense", "\x01\x02 not json \xff", "parse_error"},
      {"LevelIsText", "{\"level\": \"3\", \"name\": \"a\", \"times\": []}", "type_error"},
      {"TimesIsNumber", "{\"level\": 3, \"name\": \"a\", \"times\": 4}", "type_error"},
      {"NameMissing", "{\"level\": 3, \"times\": []}", "out_of_range"},
      {"RootIsList", "[3, \"a\", []]", "type_error"},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDataFileTest, ::testing::ValuesIn(DataDamage()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace volley
