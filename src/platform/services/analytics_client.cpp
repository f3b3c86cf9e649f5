#include "platform/services/analytics_client.h"

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/store.h"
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
  // A data folder deleted under the game stays deleted; the store says so.
  if (Store::DataFolderDeleted()) return;
  std::string path = LogPath(), why;
  Files::CreateDirectories(Files::DirectoryName(path));
  bool ok = Files::AppendText(path, line.dump() + "\n", &why);
  // Once a run: a full disk would otherwise repeat it on every level.
  if (!ok && !ServicesServer::State().analyticsWriteFailed) {
    ServicesServer::State().analyticsWriteFailed = true;
    Log::Warning("analytics: cannot append to " + path + " (" + why +
                 "); this and later lines that cannot be written are dropped");
  }
}

}  // namespace volley
