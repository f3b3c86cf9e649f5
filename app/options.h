// The volley command line.
#pragma once

#include <cstdint>
#include <string>

namespace volley {

struct AppOptions {
  bool headless = false;
  long long frames = -1;  // -1: until quit (window) or 600 (headless without --frames)
  std::string inputFile;
  std::string traceFile;
  uint64_t seed = 0;
  bool seedGiven = false;
  std::string dataDir;
  std::string contentDir;
  std::string screenshotFile;
  std::string stripFile;  // a frame strip PNG
  int stripEvery = 0;     // frames between strip pictures
  std::string recordFile;
  bool autoplay = false;
  std::string player = "expert";  // with --autoplay: expert or novice
  int levels = 0;                 // with --autoplay: how many levels to play
  int width = 1080, height = 1920;
  int traceUnits = 0;  // frames between unit lines in the trace (0: none)
  int readyFd = -1;    // -1: tell no one when the first frame has run
  int threads = 0;     // 0: VOLLEY_THREADS or the engine's default
  bool mute = false;
  std::string audioOutFile;  // headless only: the mix as a WAV file
  bool help = false;
  bool version = false;
};

// Parses argv; on a bad option or value fills `error` and returns false.
bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error);
std::string Usage();

}  // namespace volley
