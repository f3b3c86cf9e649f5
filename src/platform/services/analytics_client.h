// The analytics client. The embedded default appends one JSON line per
// progression event to analytics.jsonl in the data folder and to the trace.
#pragma once

#include <string>

namespace volley {

enum class ProgressionStatus { Start, Complete, Fail };
const char* ProgressionStatusName(ProgressionStatus s);

class AnalyticsClient {
 public:
  static void Initialize();
  static bool initialized();
  // How often Initialize ran since this engine started.
  static int initializeCount();
  static void NewProgressionEvent(ProgressionStatus status, const std::string& progression);
  static std::string LogPath();
};

}  // namespace volley
