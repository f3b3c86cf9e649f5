/*
 * Records progression events as JSON, one object per line, appended to a file in the persistent
 * data folder. The client's flags and counter live in ServicesServer::State(), so the methods here
 * share them. An event is traced before the file is touched, so the trace has it even when the
 * write fails.
 */
#include "platform/services/analytics_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/services/services_server.h"

namespace volley {

const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "start";
    case ProgressionStatus::Complete:
      return "complete";
    case ProgressionStatus::Fail:
      return "fail";
  }
  // Reached only by a value outside the three cases.
  return "unknown";
}

void AnalyticsClient::Initialize() {
  ServicesState& s = ServicesServer::State();
  s.analyticsInitialized = true;
  // Counts repeated calls too, so a second one traces a count of 2.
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
  std::string text = line.dump() + "\n";
  FILE* f = std::fopen(path.c_str(), "ab");
  // Saved at once, before another call can overwrite errno; it matters only if the open failed.
  int err = errno;
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && !ok) err = errno;
  // fclose flushes buffered bytes, so a full disk may show up only here. An earlier write error
  // keeps its own code.
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // Once a run: a full disk would otherwise repeat it on every level.
  if (!ok && !ServicesServer::State().analyticsWriteFailed) {
    ServicesServer::State().analyticsWriteFailed = true;
    Log::Warning("analytics: cannot append to " + path + " (" + std::strerror(err) +
                 "); this and later lines that cannot be written are dropped");
  }
}

}  // namespace volley
