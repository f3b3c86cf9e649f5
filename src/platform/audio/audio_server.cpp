/*
 * Turns sound names into voice commands and keeps its own reckoning of which voices are busy. Play
 * looks up the name, draws a pitch, picks a slot by clock_ and hands the command to Send, which
 * mixes it at once for a written file or queues it for the device. Draw ends each frame: it moves
 * clock_ on, opens a wanted device on its second call and renders the frame's share of a written
 * mix. Clips decode on decoder_, which has to be joined before the mix reads their samples.
 */
#include "platform/audio/audio_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/sound_clip.h"
#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/store.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"

namespace volley {

namespace {

const bool kRegistered = RegisterServerFactory(
    "audio", 95, [](const EngineOptions& o) -> std::unique_ptr<Server> { return std::make_unique<AudioServer>(o); });

constexpr const char* kSettingKey = "Sound";

// A sound at its limit takes over its oldest voice only if that one has
// sounded at least this long; sooner, the new one is dropped.
constexpr double kRestrikeSeconds = 0.05;

std::string Shown(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

// Keeps traced numbers to three decimals: 0.70712 becomes 0.707.
float Rounded(float v) { return std::round(v * 1000.0f) / 1000.0f; }

}  // namespace

// The pitch draws follow from the run's seed. The added constant keeps seed 0 from giving the
// generator an all-zero state, which it could never leave.
AudioServer::AudioServer(const EngineOptions& options)
    : rng_(options.seed * 0x9E3779B97F4A7C15ull + 0x5EED50D5ull), runMuted_(options.mute) {
  (void)kRegistered;
  enabled_ = Store::GetInt(kSettingKey, 1) == 1;
  std::string why;
  // A written mix goes ahead of a device, and is opened even when headless or muted. This has to
  // be settled before LoadSounds, which decodes samples only if an output will use them.
  if (!options.audioOutFile.empty()) {
    if (!out_.Open(options.audioOutFile, SoundClip::kRate, why))
      throw std::runtime_error("--audio-out " + options.audioOutFile + ": " + why);
  } else if (!options.headless && !runMuted_) {
    deviceWanted_ = true;
  }
  // Clips are cached by their path in the content folder; another folder
  // (another engine's) has other files under the same paths.
  static std::string lastFolder;
  if (lastFolder != Files::ContentPath()) Assets<SoundClip>::Clear();
  lastFolder = Files::ContentPath();
  LoadSounds();
}

// The decoder is joined first, since destroying a joinable thread ends the program. The device
// closes while the mixer and queue its callback uses still exist.
AudioServer::~AudioServer() {
  WaitForSamples();
  device_.Close();
  std::string why;
  if (!out_.Close(why)) Log::Error("--audio-out " + why);
}

void AudioServer::LoadSounds() {
  if (loaded_ && loadedFrom_ == Files::ContentPath()) return;
  // StartDecoding assigns to decoder_, and assigning over a joinable thread ends the program.
  WaitForSamples();
  loaded_ = true;
  loadedFrom_ = Files::ContentPath();
  sounds_.clear();
  ambience_ = -1;
  const std::string list = Files::InContent(kManifest);
  listFound_ = Files::FileExists(list);
  if (!listFound_) {
    Log::Warning(list + ": no such file; the game plays without sound (content meant to be silent lists no sounds: " +
                 "{\"sounds\": []})");
    return;
  }
  JsonDoc doc = LoadJsonFile(list, kManifest);
  const Json& all = RequireMember(doc, doc.root, "", "sounds");
  if (!all.is_array()) JsonExpect(doc, "/sounds", "sounds", "a list of sounds", all);
  // Filled aside, so an error thrown midway leaves sounds_ empty, not half a list.
  std::vector<Sound> loaded;
  for (size_t i = 0; i < all.size(); i++) {
    const std::string at = JsonPointerChild("/sounds", i);
    const Json& e = all[i];
    if (!e.is_object()) JsonExpect(doc, at, "sound", "an object with a \"name\"", e);
    Sound s;
    s.name = RequireString(doc, RequireMember(doc, e, at, "name"), JsonPointerChild(at, "name"), "name");
    auto number = [&](const char* key, float lo, float hi, float fallback) {
      if (!e.contains(key)) return fallback;
      const std::string p = JsonPointerChild(at, key);
      double v = RequireNumber(doc, e[key], p, key);
      if (v < lo || v > hi) JsonExpect(doc, p, key, "a number from " + Shown(lo) + " to " + Shown(hi), e[key]);
      return static_cast<float>(v);
    };
    s.volume = number("volume", 0, 1, 1);
    s.jitter = number("jitter", 0, 0.5f, 0);
    // A fraction is cut off, so 2.7 allows 2. The minimum of 1 means ChooseVoice has found an
    // oldest voice whenever the limit is reached.
    s.limit = static_cast<int>(number("limit", 1, Mixer::kVoices, Mixer::kVoices));
    if (e.contains("loop")) {
      if (!e["loop"].is_boolean()) JsonExpect(doc, JsonPointerChild(at, "loop"), "loop", "true or false", e["loop"]);
      s.loop = e["loop"].get<bool>();
    }
    for (const Sound& o : loaded)
      if (o.name == s.name) JsonExpect(doc, at, "name", "a name not listed before", e["name"]);
    s.clip = Assets<SoundClip>::Get("sounds/" + s.name + ".wav");
    loaded.push_back(std::move(s));
  }
  sounds_ = std::move(loaded);
  if (out_.open() || deviceWanted_ || device_.open()) StartDecoding();
}

void AudioServer::StartDecoding() {
  std::vector<SoundClip*> clips;
  for (const Sound& s : sounds_)
    if (!s.clip->decoded()) clips.push_back(s.clip);
  if (clips.empty()) return;
#ifdef __EMSCRIPTEN__
  // One thread in the browser: decoded while the level loads.
  for (SoundClip* c : clips) c->Decode();
#else
  // The thread owns its list of clips and does not touch sounds_.
  decoder_ = std::thread([clips = std::move(clips)] {
    for (SoundClip* c : clips) c->Decode();
  });
#endif
}

void AudioServer::WaitForSamples() {
  if (decoder_.joinable()) decoder_.join();
}

bool AudioServer::Listed(const std::string& name) {
  LoadSounds();
  return !listFound_ || sounds_.empty() || Find(name.c_str()) >= 0;
}

int AudioServer::Find(const char* name) {
  for (size_t i = 0; i < sounds_.size(); i++)
    if (sounds_[i].name == name) return static_cast<int>(i);
  return -1;
}

// A xorshift step, then a multiply whose top 24 bits, which a float holds exactly, are scaled to
// -1 up to but not including 1. Bits of 12582912 give 1.5 - 1 = 0.5.
float AudioServer::NextJitter() {
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  uint64_t bits = (rng_ * 0x2545F4914F6CDD1Dull) >> 40;  // 24 bits
  return static_cast<float>(bits) / static_cast<float>(1u << 23) - 1.0f;
}

// Returns a slot, or -1 to drop the sound; stolen gets the index of the sound cut off, or -1.
// Nothing is written here: Play fills the slot.
int AudioServer::ChooseVoice(int sound, float volume, int& stolen) const {
  stolen = -1;
  // A voice is free once its reckoned end has passed; the mixer is not asked.
  auto live = [&](const Slot& s) { return s.sound >= 0 && s.end > clock_; };
  int same = 0, oldestSame = -1;
  for (size_t i = 0; i < slots_.size(); i++) {
    const Slot& s = slots_[i];
    if (!live(s) || s.sound != sound) continue;
    same++;
    if (oldestSame < 0 || s.serial < slots_[static_cast<size_t>(oldestSame)].serial) oldestSame = static_cast<int>(i);
  }
  // With a limit of 2 and the clock at 3.00, an oldest voice begun at 2.97 drops the new sound;
  // one begun at 2.90 is taken over.
  if (same >= sounds_[static_cast<size_t>(sound)].limit) {
    // The same sound again within a moment adds nothing a listener hears.
    if (slots_[static_cast<size_t>(oldestSame)].start > clock_ - kRestrikeSeconds) return -1;
    stolen = sound;
    return oldestSame;
  }
  for (size_t i = 0; i < slots_.size(); i++)
    if (!live(slots_[i])) return static_cast<int>(i);
  size_t best = 0;
  for (size_t i = 1; i < slots_.size(); i++) {
    const Slot &a = slots_[i], &b = slots_[best];
    if (a.volume < b.volume || (a.volume == b.volume && a.serial < b.serial)) best = i;
  }
  // Equal volume still steals: against a quietest voice of 0.4, a new 0.4 takes it and a 0.3 is
  // dropped.
  if (slots_[best].volume > volume) return -1;
  stolen = slots_[best].sound;
  return static_cast<int>(best);
}

// An open device renders on its own thread, so commands reach the mixer through the queue. With no
// output at all the command is let go, while the slots still count the voice.
void AudioServer::Send(const VoiceCommand& c) {
  if (out_.open()) {
    mixer_.Apply(c);
  } else if (device_.open()) {
    // Sounds loaded again (another content folder) are decoding now.
    WaitForSamples();
    queue_.Push(c);
  } else if (deviceWanted_) {
    queue_.Push(c);
  }
}

void AudioServer::Play(const char* name, float volume, float pitch, float pan) {
  if (silent()) return;
  LoadSounds();
  int index = Find(name);
  if (index < 0) {
    if (!sounds_.empty() && std::find(unknown_.begin(), unknown_.end(), name) == unknown_.end()) {
      unknown_.emplace_back(name);
      Log::Warning(std::string("sound: no sound named '") + name + "' in " + kManifest);
    }
    return;
  }
  const Sound& s = sounds_[static_cast<size_t>(index)];
  const float vol = std::clamp(volume * s.volume, 0.0f, 1.0f);
  if (vol <= 0.0f) return;
  // Drawn before a voice is chosen, so a dropped sound uses up a draw too. Jitter 0.1 and a draw
  // of 0.5 turn pitch 1 into 1.05.
  float p = std::clamp(pitch * (1.0f + s.jitter * NextJitter()), 0.25f, 4.0f);
  pan = std::clamp(pan, -1.0f, 1.0f);
  int stolen = -1;
  int voice = ChooseVoice(index, vol, stolen);
  // Traced before the drop is acted on, so a dropped sound shows voice -1.
  if (Trace::enabled()) {
    std::vector<TraceField> fields = {
        {"name", s.name}, {"volume", Rounded(vol)}, {"pitch", Rounded(p)}, {"pan", Rounded(pan)}, {"voice", voice}};
    if (stolen >= 0) fields.push_back({"stole", sounds_[static_cast<size_t>(stolen)].name});
    Trace::Event("sound", fields);
  }
  if (voice < 0) return;
  Slot& slot = slots_[static_cast<size_t>(voice)];
  slot.sound = index;
  slot.start = clock_;
  // Higher pitch ends sooner: 1.2 seconds at pitch 1.5 last 0.8. The clamp above keeps p from
  // being zero.
  slot.end = clock_ + s.clip->seconds() / p;
  slot.volume = vol;
  slot.serial = ++serial_;
  Send({voice, s.clip, vol, p, pan, false});
}

void AudioServer::SetAmbience(const char* name) {
  LoadSounds();
  int index = name && *name ? Find(name) : -1;
  // Naming the current ambience again does not restart its loop.
  if (index == ambience_) return;
  ambience_ = index;
  // The choice is kept while silent, for SetEnabled to start later.
  if (silent()) return;
  Send({Mixer::kAmbienceVoice, nullptr, 0, 1, 0, false});
  StartAmbience();
}

void AudioServer::StartAmbience() {
  if (ambience_ < 0) return;
  const Sound& s = sounds_[static_cast<size_t>(ambience_)];
  Trace::Event("sound", {{"name", s.name},
                         {"volume", Rounded(s.volume)},
                         {"pitch", 1},
                         {"pan", 0},
                         {"voice", Mixer::kAmbienceVoice},
                         {"loop", true}});
  Send({Mixer::kAmbienceVoice, s.clip, s.volume, 1, 0, true});
}

void AudioServer::SetEnabled(bool on) {
  if (on == enabled_) return;
  // Compared before and after the change: in a muted run the switch is stored but no voice is
  // touched.
  const bool wasSilent = silent();
  enabled_ = on;
  Store::SetInt(kSettingKey, on ? 1 : 0);
  if (silent() && !wasSilent) {
    // Clearing the slots makes every voice free at once when sound returns.
    for (size_t i = 0; i < slots_.size(); i++) {
      if (slots_[i].sound >= 0 && slots_[i].end > clock_) Send({static_cast<int>(i), nullptr, 0, 1, 0, false});
      slots_[i] = Slot{};
    }
    Send({Mixer::kAmbienceVoice, nullptr, 0, 1, 0, false});
  } else if (!silent() && wasSilent) {
    StartAmbience();
  }
}

// One-shot voices only; the ambience takes no slot.
int AudioServer::voicesPlaying() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.sound >= 0 && s.end > clock_ ? 1 : 0;
  return n;
}

void AudioServer::Draw() {
  if (deviceWanted_ && drawnOnce_) {
    // Cleared before the attempt, so a device that fails to open is tried, and warned about, once.
    deviceWanted_ = false;
    WaitForSamples();
    std::string why;
    if (!device_.Open(mixer_, queue_, why)) Log::Warning("sound: " + why + "; playing on without sound");
  }
  drawnOnce_ = true;
  const double dt = Time::unscaledDeltaTime();
  clock_ += dt;
  if (!out_.open()) return;
  WaitForSamples();
  // The fraction of a frame carries over, so the file keeps pace with the clock: 735.4 owed writes
  // 735 and leaves 0.4.
  pendingSamples_ += dt * SoundClip::kRate;
  auto frames = static_cast<int>(pendingSamples_);
  pendingSamples_ -= frames;
  const int blockFrames = static_cast<int>(block_.size() / 2);
  // A long frame goes out in blocks: 2500 frames as 1024, 1024 and 452.
  while (frames > 0) {
    int n = std::min(frames, blockFrames);
    mixer_.Render(block_.data(), n);
    out_.Write(block_.data(), n);
    frames -= n;
  }
}

}  // namespace volley
