#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "options.h"
#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace {

TEST(AppOptions, BadOptionsAndValuesAreRejected) {
  struct Case {
    std::vector<const char*> argv;
    const char* error;
  } cases[] = {
      {{"volley", "--frames"}, "needs a value"},
      {{"volley", "--frames", "abc"}, "expected a whole number"},
      {{"volley", "--frames", "-3"}, "expected a whole number"},
      {{"volley", "--seed", "1x"}, "expected a whole number"},
      {{"volley", "--size", "100"}, "WIDTHxHEIGHT"},
      {{"volley", "--levels", "3"}, "goes with --autoplay"},
      {{"volley", "--what"}, "unknown option"},
  };
  for (auto& c : cases) {
    AppOptions o;
    std::string err;
    EXPECT_FALSE(ParseOptions(static_cast<int>(c.argv.size()), c.argv.data(), o, err)) << c.argv.back();
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  AppOptions o;
  std::string err;
  const char* good[] = {"volley", "--headless", "--frames", "120", "--seed", "7", "--trace", "-"};
  ASSERT_TRUE(ParseOptions(8, good, o, err)) << err;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120);
  EXPECT_EQ(o.seed, 7u);
}

TEST(App, ABadOptionPrintsUsageAndExitsTwo) {
  RunResult r = RunVolley("--bogus");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("usage: volley"), std::string::npos);
}

TEST(App, HeadlessRunPrintsATraceAndTheSameInputGivesTheSameBytes) {
  std::string dir1 = MakeTempDir("app1"), dir2 = MakeTempDir("app2");
  std::string input = dir1 + "/input.json";
  std::ofstream(input) << R"({"screen": [1080, 1920], "events": [
    {"frame": 10, "type": "down", "x": 540, "y": 400},
    {"frame": 12, "type": "move", "x": 600, "y": 900},
    {"frame": 14, "type": "up", "x": 600, "y": 900},
    {"frame": 60, "type": "key", "key": "R"}]})";
  RunResult a = RunVolley("--headless --frames 120 --seed 3 --trace - --input " + input + " --data-dir " + dir1);
  RunResult b = RunVolley("--headless --frames 120 --seed 3 --trace - --input " + input + " --data-dir " + dir2);
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_NE(a.out.find("\"type\":\"scene_load\""), std::string::npos);
  EXPECT_EQ(a.out, b.out);
}

TEST(App, AMalformedInputFileNamesTheLineAndField) {
  std::string dir = MakeTempDir("app3");
  std::string input = dir + "/input.json";
  std::ofstream(input) << "{\"events\": [\n  {\"frame\": 1, \"type\": \"down\", \"x\": 5}\n]}";
  RunResult r = RunVolley("--headless --frames 5 --input " + input + " --data-dir " + dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("input.json:2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("missing field 'y'"), std::string::npos) << r.out;
  std::ofstream(input) << "{\"events\": [\n  {\"frame\": 1,\n   \"type\": \"down\", \"x\": 5, \"y\": \"up\"}]}";
  r = RunVolley("--headless --frames 5 --input " + input + " --data-dir " + dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("input.json:3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("events[0].y"), std::string::npos) << r.out;
}

}  // namespace
