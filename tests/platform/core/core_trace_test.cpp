/*
 * Checks how trace events are written as JSON lines and how a trace file is opened, shared and
 * closed. The line tests send events through the static Trace class and read them back from its
 * memory capture, which the fixture empties and switches on before each test and undoes
 * afterwards. The file tests go through Open and Close instead, against a full device, a missing
 * directory and an engine run inside a trace that is already open.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/trace.h"
#include "support/engine_fixture.h"

namespace volley {

namespace {

namespace fs = std::filesystem;

// The captured line of one event, from its "type" on.
class TraceLine : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::ClearCaptured();
    Trace::CaptureToMemory(true);
  }
  void TearDown() override {
    Trace::CaptureToMemory(false);
    Trace::ClearCaptured();
  }
  // Cuts at the first "type" key in the whole capture, so a test that writes several events must
  // clear between them. With no event captured it returns everything, which then shows in the
  // failure message.
  static std::string Tail() {
    const std::string& all = Trace::captured();
    size_t at = all.find("\"type\":");
    return at == std::string::npos ? all : all.substr(at);
  }
};

TEST_F(TraceLine, FieldsFollowTheTypeInKeyOrderWithoutRepeatsOrTheLeadingKeys) {
  // Of the two alphas the first given, 2, is kept, and the caller's own type does not replace "e".
  Trace::Event("e", {{"zeta", 1}, {"alpha", 2}, {"type", "no"}, {"alpha", 3}, {"frame", 9}, {"time", 1.5}});
  EXPECT_EQ(Tail(), "\"type\":\"e\",\"alpha\":2,\"zeta\":1}\n");
  EXPECT_EQ(Trace::captured().rfind("{\"frame\":", 0), 0u) << Trace::captured();
}

TEST_F(TraceLine, AListBuiltAheadWritesLikeAnInlineOne) {
  std::vector<TraceField> fields = {{"name", "a"}, {"voice", 2}};
  fields.push_back({"stole", "b"});
  Trace::Event("sound", fields);
  Trace::Event("sound", {{"name", "a"}, {"stole", "b"}, {"voice", 2}});
  // The halves match only if both lines are identical, as each half must then hold exactly one
  // newline, at its end.
  EXPECT_EQ(Trace::captured().substr(0, Trace::captured().size() / 2),
            Trace::captured().substr(Trace::captured().size() / 2));
}

TEST_F(TraceLine, EachValueKindIsWrittenAsTheRecordedTracesWriteIt) {
  std::vector<TraceValue> inner = {1, "x"};
  std::vector<TraceValue> list = {true, Vector3{0, 1, 0}, TraceValue(inner)};
  std::vector<TraceValue> none;
  // Values view their text: a string must outlive the table.
  const std::string escaped = "quote \" and \\ and \n";
  struct Case {
    TraceValue value;
    const char* written;
  };
  // JSON has no NaN or infinity, hence null; the size_t maximum would come out as -1 if it passed
  // through a signed type.
  const Case cases[] = {
      {true, "true"},
      {false, "false"},
      {nullptr, "null"},
      {-3, "-3"},
      {-9000000000LL, "-9000000000"},
      {std::numeric_limits<size_t>::max(), "18446744073709551615"},
      {2.0, "2.0"},
      {0.5f, "0.5"},
      // A float widens first: its double's digits, not the float's.
      {0.1f, "0.10000000149011612"},
      {1e-5, "1e-05"},
      {1e20, "1e+20"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {"plain", "\"plain\""},
      {escaped, "\"quote \\\" and \\\\ and \\n\""},
      {"caf\xc3\xa9", "\"caf\\u00e9\""},
      {"bad \xff byte", "\"bad \\ufffd byte\""},
      {Vector3{1, 0.25f, -2}, "[1.0,0.25,-2.0]"},
      {list, "[true,[0.0,1.0,0.0],[1,\"x\"]]"},
      {none, "[]"},
  };
  for (const Case& c : cases) {
    Trace::ClearCaptured();
    Trace::Event("v", {{"value", c.value}});
    EXPECT_EQ(Tail(), std::string("\"type\":\"v\",\"value\":") + c.written + "}\n");
  }
}

TEST_F(TraceLine, NothingIsWrittenWhileTheTraceIsOff) {
  Trace::CaptureToMemory(false);
  Trace::Event("e", {{"a", 1}});
  EXPECT_EQ(Trace::captured(), "");
}

TEST(TraceFile, AWriteThatFailsFailsTheClose) {
  std::string why;
  // Opening this device succeeds, but writes to it fail with ENOSPC.
  ASSERT_TRUE(Trace::Open("/dev/full", &why)) << why;
  // More than the stream holds, so the failure comes before the close.
  for (int i = 0; i < 2000; i++) Trace::Event("e", {{"i", i}});
  EXPECT_FALSE(Trace::Close(&why));
  EXPECT_EQ(why, std::strerror(ENOSPC));
  EXPECT_FALSE(Trace::Open("/nowhere/trace.jsonl", &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  // Neither the failed close nor the failed open may leave a trace open.
  EXPECT_FALSE(Trace::open());
}

TEST(TraceFile, AnEngineKeepsTheTraceItsHostOpened) {
  std::string dir = MakeTempDir("trace-host");
  ASSERT_TRUE(Trace::Open(dir + "/trace.jsonl"));
  Trace::Event("before");
  EngineOptions o;
  o.dataDir = dir + "/data";
  // The same path the host has open: an engine that closed the trace on its way out would fail the
  // open check and lose the "after" event.
  o.traceFile = dir + "/trace.jsonl";
  o.echoLog = false;
  { Engine engine(o); }
  EXPECT_TRUE(Trace::open());
  Trace::Event("after");
  EXPECT_TRUE(Trace::Close());
  std::string text;
  ASSERT_TRUE(Files::ReadText(dir + "/trace.jsonl", text));
  EXPECT_NE(text.find("\"type\":\"before\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"type\":\"after\""), std::string::npos) << text;
  // Without one, the engine opens its own and closes it.
  o.traceFile = dir + "/own.jsonl";
  { Engine engine(o); }
  // The engine's block has ended, so its destructor has already run.
  EXPECT_FALSE(Trace::open());
  EXPECT_TRUE(fs::exists(dir + "/own.jsonl"));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

}  // namespace volley
