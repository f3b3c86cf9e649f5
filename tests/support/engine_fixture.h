// A fresh engine in a temporary data folder for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/scene.h"

namespace volley {

// A folder of the test program's own in the temporary folder, removed when
// the program exits.
std::string MakeTempDir(const std::string& tag);
// Removes the folders MakeTempDir made in `tempDir` for programs that are
// gone (killed before they could remove them) and were last changed over
// ten minutes ago.
void SweepGoneTestFolders(const std::string& tempDir);
std::string FixturePath(const std::string& relative);
std::string ShippedContentPath();
// Builds the "objects" of a scene text into the live scene; `doc` keeps the
// parsed text for the errors that quote it.
std::vector<SceneObject*> BuildSceneText(JsonDoc& doc, const std::string& text, const std::string& file = "test.json");
// Every trace line whose "type" equals `type`.
std::vector<Json> TraceEvents(const std::string& type);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Restarts the engine on the same data folder (a new run of the game).
  void Restart();
  virtual EngineOptions Options();
  void Frames(int n) { engine->RunFrames(n); }

  std::string dataDir;
  std::unique_ptr<Engine> engine;
};

}  // namespace volley
