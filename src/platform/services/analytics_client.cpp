#include "platform/services/analytics_client.h"

#include <cstdio>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/services/services_server.h"

const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "start";
    case ProgressionStatus::Complete:
      return "complete";
    case ProgressionStatus::Fail:
      return "fail";
  }
  return "unknown";
}

void AnalyticsClient::Initialize() {
  ServicesState& s = ServicesServer::State();
  s.analyticsInitialized = true;
  s.analyticsInitCount++;
  Trace::Event("analytics_init", {{"count", s.analyticsInitCount}});
}

bool AnalyticsClient::initialized() { return ServicesServer::State().analyticsInitialized; }
int AnalyticsClient::initializeCount() { return ServicesServer::State().analyticsInitCount; }

std::string AnalyticsClient::LogPath() { return Files::Combine(Files::PersistentDataPath(), "analytics.jsonl"); }

void AnalyticsClient::NewProgressionEvent(ProgressionStatus status, const std::string& progression) {
  Json line = {{"status", ProgressionStatusName(status)}, {"progression", progression}, {"frame", Time::frameCount()}};
  Trace::Event("analytics", {{"status", ProgressionStatusName(status)}, {"progression", progression}});
  // An append of one short line; losing it to a full disk costs one event.
  std::string path = LogPath();
  Files::CreateDirectories(Files::DirectoryName(path));
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::string text = line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } else {
    Log::Warning("analytics: cannot append to " + path);
  }
}
