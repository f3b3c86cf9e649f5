// The audio service of an engine: the list of sounds, which voice each
// sound takes, the switch and --mute, and the mix written to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/audio/audio.h"
#include "platform/audio/audio_server.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_clip.h"
#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/store.h"
#include "platform/core/trace.h"
#include "support/engine_fixture.h"
#include "wav_bytes.h"

namespace volley {

namespace {

// Starts an engine on a temporary content folder with four long sounds and a list. The files are
// written before EngineTest::SetUp, because the engine reads them as it starts. A test that
// changes the list, mute or audioOut has to call Restart() for the change to take effect.
class AudioTest : public EngineTest {
 protected:
  void SetUp() override {
    content = MakeTempDir("sounds");
    // Ten seconds each: nothing ends by itself within a test.
    for (const char* n : {"bow", "hit", "boom", "wind"}) WriteWav(content, n, 10);
    // Only bow has jitter, so the other sounds keep the exact pitch they are played at. The hit
    // entry sets no limit, which lets a test fill all the voices with it.
    WriteList(R"({"sounds": [
      {"name": "bow", "volume": 0.5, "jitter": 0.1, "limit": 4},
      {"name": "hit", "volume": 0.4},
      {"name": "boom", "volume": 1.0, "limit": 2},
      {"name": "wind", "volume": 0.2, "loop": true}
    ]})");
    EngineTest::SetUp();
  }
  EngineOptions Options() override {
    EngineOptions o = EngineTest::Options();
    o.contentDir = content;
    o.mute = mute;
    o.audioOutFile = audioOut;
    return o;
  }
  void WriteList(const std::string& text) { std::ofstream(content + "/sounds/sounds.json") << text; }
  AudioServer* Server() { return engine->GetServer<AudioServer>(); }
  // A sound that is dropped for want of a voice still leaves an event, with voice -1. An unlisted
  // name, or a play while silent, leaves none.
  static std::vector<Json> Sounds() { return TraceEvents("sound"); }

  std::string content;
  bool mute = false;
  std::string audioOut;
};

// The limit of 4 gives the first four bows a voice each. The last two come in the same moment and
// are dropped; once a tenth of a second has passed, a new bow may take over the oldest one's
// voice.
TEST_F(AudioTest, ASoundAtItsLimitTakesItsOwnOldestVoiceOrIsDroppedWhenTooSoon) {
  for (int i = 0; i < 6; i++) Audio::Play("bow");
  auto s = Sounds();
  ASSERT_EQ(s.size(), 6u);
  std::set<int> voices;
  for (int i = 0; i < 4; i++) voices.insert(s[static_cast<size_t>(i)]["voice"].get<int>());
  const int firstVoice = s[0]["voice"].get<int>();
  EXPECT_EQ(voices.size(), 4u);
  EXPECT_EQ(s[4]["voice"], -1) << "the fifth bow in the same moment adds nothing";
  EXPECT_EQ(s[5]["voice"], -1);
  EXPECT_EQ(Audio::voicesPlaying(), 4);
  // The pitch varies within the sound's jitter, and not all alike.
  std::set<float> pitches;
  for (auto& e : s) {
    float p = e["pitch"].get<float>();
    EXPECT_GE(p, 0.9f);
    EXPECT_LE(p, 1.1f);
    pitches.insert(p);
  }
  EXPECT_GT(pitches.size(), 3u);

  Frames(6);  // a tenth of a second later
  // Dropping the six earlier events makes s[0] the new bow.
  Trace::ClearCaptured();
  Audio::Play("bow");
  s = Sounds();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["voice"], firstVoice) << "not the oldest bow's voice";
  EXPECT_EQ(s[0]["stole"], "bow");
  EXPECT_EQ(Audio::voicesPlaying(), 4);
}

TEST_F(AudioTest, WhenAllVoicesAreTakenTheQuietestOldestGoesUnlessTheNewOneIsQuieter) {
  // Voices are handed out in order, so play i sits on voice i. Voices 5 and 9 sound at 0.5 x 0.4 =
  // 0.2, the others at 0.4.
  for (int i = 0; i < Mixer::kVoices; i++) Audio::Play("hit", i == 5 || i == 9 ? 0.5f : 1.0f);
  ASSERT_EQ(Audio::voicesPlaying(), Mixer::kVoices);
  Trace::ClearCaptured();
  // 0.25 x 0.4 = 0.1 is under the quietest voice at 0.2, so nothing gives way.
  Audio::Play("hit", 0.25f);  // quieter than every voice
  Audio::Play("boom");        // louder: takes voice 5, the older of the two quiet ones
  Audio::Play("boom");        // then voice 9
  Audio::Play("hit", 0.5f);   // quieter than every voice left
  auto s = Sounds();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0]["voice"], -1);
  EXPECT_EQ(s[1]["voice"], 5);
  EXPECT_EQ(s[1]["stole"], "hit");
  EXPECT_EQ(s[2]["voice"], 9);
  EXPECT_EQ(s[3]["voice"], -1) << "0.5 x 0.4 is quieter than every voice left (0.4)";
  EXPECT_EQ(Audio::voicesPlaying(), Mixer::kVoices);
}

// A voice is taken for as long as its sound lasts at its pitch: a half-second
// tick at pitch 2 for a quarter second, at pitch 0.5 for a whole one.
TEST_F(AudioTest, AVoiceIsFreeWhenItsSoundEndsAtItsPitch) {
  WriteWav(content, "tick", 0.5f);
  WriteList(R"({"sounds": [{"name": "tick", "volume": 1.0, "limit": 4}]})");
  Restart();
  // At 60 frames a second the two fast ticks last 0.5 / 2 = 0.25 s, or 15 frames, and the slow one
  // 0.5 / 0.5 = 1 s, or 60 frames. The checks stand 3 frames either side of each end.
  for (float pitch : {2.0f, 2.0f, 0.5f}) Audio::Play("tick", 1, pitch);
  struct Check {
    int frames;  // from the start, at 60 a second
    int playing;
  };
  int at = 0;
  for (const Check c : {Check{12, 3}, Check{18, 1}, Check{57, 1}, Check{63, 0}}) {
    // Check::frames counts from the start, so only the difference is run: 12, 6, 39 and 6 frames.
    Frames(c.frames - at);
    at = c.frames;
    EXPECT_EQ(Audio::voicesPlaying(), c.playing) << "after " << c.frames << " frames";
  }
}

TEST_F(AudioTest, TheTraceSaysWhatIsHeardAndTheAmbienceLoopsUnderIt) {
  Audio::SetAmbience("wind");
  Audio::Play("hit", 0.5f, 1.25f, -0.6f);
  Audio::Play("nothing");
  Audio::Play("nothing");
  auto s = Sounds();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["name"], "wind");
  EXPECT_EQ(s[0]["loop"], true);
  EXPECT_EQ(s[0]["voice"], Mixer::kAmbienceVoice);
  EXPECT_EQ(s[1]["name"], "hit");
  // The traced volume is the call's times the list's: 0.5 x 0.4 = 0.2.
  EXPECT_FLOAT_EQ(s[1]["volume"].get<float>(), 0.2f);
  EXPECT_FLOAT_EQ(s[1]["pitch"].get<float>(), 1.25f);
  EXPECT_FLOAT_EQ(s[1]["pan"].get<float>(), -0.6f);
  EXPECT_EQ(s[1]["frame"], 0);
  int warnings = 0;
  for (auto& l : TraceEvents("log")) warnings += l["message"].get<std::string>().find("'nothing'") != std::string::npos;
  EXPECT_EQ(warnings, 1) << "an unknown name is told once";
  Audio::SetAmbience("wind");
  EXPECT_EQ(Sounds().size(), 2u) << "the same ambience again does not restart";
}

TEST_F(AudioTest, TheSwitchSilencesAtOnceAndIsStoredForTheNextRun) {
  EXPECT_TRUE(Audio::enabled()) << "on by default";
  Audio::SetAmbience("wind");
  Audio::Play("boom");
  Audio::SetEnabled(false);
  // The fallback of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(Store::GetInt("Sound", -1), 0);
  EXPECT_TRUE(Audio::silent());
  EXPECT_EQ(Audio::voicesPlaying(), 0);
  Trace::ClearCaptured();
  Audio::Play("boom");
  EXPECT_TRUE(Sounds().empty());

  Restart();
  EXPECT_FALSE(Audio::enabled());
  // Asked for while the switch is off, the ambience is remembered and starts when the switch goes
  // on. The boom is a single sound and is lost, hence one event below.
  Audio::SetAmbience("wind");
  Audio::Play("boom");
  EXPECT_TRUE(Sounds().empty());
  Audio::SetEnabled(true);
  auto s = Sounds();
  ASSERT_EQ(s.size(), 1u) << "the ambience comes back with the switch";
  EXPECT_EQ(s[0]["name"], "wind");
  EXPECT_EQ(Store::GetInt("Sound", -1), 1);
}

TEST_F(AudioTest, MuteSilencesOneRunAndKeepsTheStoredSwitch) {
  mute = true;
  Restart();
  EXPECT_TRUE(Audio::enabled());
  EXPECT_TRUE(Audio::silent());
  Audio::SetAmbience("wind");
  Audio::Play("boom");
  EXPECT_TRUE(Sounds().empty());
  // Muting belongs to the run's options: enabled() stays true and nothing is written to the store,
  // so the next run without it is heard.
  EXPECT_FALSE(Store::HasKey("Sound"));
  mute = false;
  Restart();
  Audio::Play("boom");
  EXPECT_EQ(Sounds().size(), 1u);
}

// A bad list stops the engine from starting: Restart throws a ContentError, and its message has to
// contain the expected part. A case that is accepted is reported and the loop goes on.
TEST_F(AudioTest, AListThatNamesABadFileIsRefusedByTheFilesName) {
  struct Case {
    std::string list;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"sounds": [{"name": "gone"}]})", "sounds/gone.wav: the sound file is missing"},
      {R"({"sounds": [{"name": "broken"}]})", "sounds/broken.wav: expected a WAV file"},
      {R"({"sounds": [{"name": "bow", "volume": 3}]})", "sounds/sounds.json:1: volume: expected a number from 0"},
      {R"({"sounds": [{"name": "bow"}, {"name": "bow"}]})", "name: expected a name not listed before"},
      {R"({"sounds": {"name": "bow"}})", "sounds: expected a list of sounds"},
      {R"({"sound": []})", "sounds/sounds.json"},
  };
  std::ofstream(content + "/sounds/broken.wav") << "not a sound at all";
  for (const Case& c : cases) {
    WriteList(c.list);
    try {
      Restart();
      ADD_FAILURE() << c.list << ": accepted";
    } catch (const ContentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.list << "\n" << e.what();
    }
  }
}

// Content with no list plays nothing and says so once; an empty list is
// silence on purpose: no warning, and every sound name is accepted.
TEST_F(AudioTest, AMissingListIsToldOnceAndAnEmptyOneIsSilentOnPurpose) {
  struct Case {
    const char* name;
    const char* list;  // nullptr: no sounds.json at all
    int warnings;
  };
  for (const Case& c : {Case{"missing", nullptr, 1}, Case{"empty", R"({"sounds": []})", 0}}) {
    // The old engine goes first and the trace is cleared after it, so the warnings counted come
    // from the new start and the two plays alone.
    engine.reset();
    // In the second case the file is already gone; remove then returns false and does not throw.
    std::filesystem::remove(content + "/sounds/sounds.json");
    if (c.list) WriteList(c.list);
    Trace::ClearCaptured();
    Restart();
    Audio::Play("bow");
    Frames(2);
    Audio::Play("hit");
    EXPECT_TRUE(Sounds().empty()) << c.name;
    EXPECT_TRUE(Audio::Listed("anything")) << c.name;
    std::vector<std::string> warned;
    for (const Json& e : TraceEvents("log"))
      if (e.value("level", "") == "warning") warned.push_back(e.value("message", ""));
    ASSERT_EQ(warned.size(), static_cast<size_t>(c.warnings)) << c.name;
    if (c.warnings) {
      EXPECT_NE(warned[0].find(content + "/sounds/sounds.json: no such file; the game plays without sound"),
                std::string::npos)
          << warned[0];
    }
  }
}

// Headless, only a written mix needs the samples: a plain headless run
// plays and traces every sound from the lengths alone.
TEST_F(AudioTest, HeadlessTheSamplesAreDecodedOnlyForAWrittenMix) {
  struct Case {
    bool writeMix;
    bool decoded;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    audioOut = c.writeMix ? MakeTempDir("mix") + "/mix.wav" : "";
    Restart();
    Trace::ClearCaptured();
    Audio::Play("bow");
    Frames(2);
    ASSERT_EQ(Sounds().size(), 1u);
    // Only bow is played, yet all four clips are checked: decoding follows from the mix being
    // written, not from a sound being used. The length is known either way.
    for (const char* n : {"bow", "hit", "boom", "wind"}) {
      const SoundClip* clip = Assets<SoundClip>::Get(std::string("sounds/") + n + ".wav");
      EXPECT_EQ(clip->decoded(), c.decoded) << n << (c.writeMix ? ", mix written" : ", no mix");
      EXPECT_EQ(clip->frames(), 10 * SoundClip::kRate) << n;
    }
  }
}

TEST_F(AudioTest, TheMixWrittenToAFileHasEachSoundFromTheFrameItWasPlayed) {
  audioOut = MakeTempDir("mix") + "/mix.wav";
  Restart();
  Frames(3);
  // Frames 0 to 2 have run, so the sound should begin at sample 3 * 800 = 2400 of the file.
  Audio::Play("hit", 1, 1, 1);  // during frame 3, hard right
  Frames(2);
  // The engine is shut down before the file is read, so that the mix is complete on disk.
  engine.reset();
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(Files::ReadBytes(audioOut, bytes));
  ASSERT_EQ(bytes.size(), 44u + 5 * 800 * 4) << "five frames of 1/60 s at 48 kHz, stereo 16 bits";
  // Reads one 16-bit sample, low byte first, after the 44-byte header. Each frame here is a left
  // and right pair of 4 bytes: at(2600, 1) reads bytes 10446 and 10447. The cast restores the
  // sign.
  auto at = [&](size_t frame, int channel) {
    size_t i = 44 + 4 * frame + 2 * static_cast<size_t>(channel);
    return static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8);
  };
  EXPECT_EQ(at(3 * 800 - 1, 1), 0) << "heard before its frame";
  // Looks 200 samples, about 4 ms, into the sound rather than at its very first sample.
  EXPECT_GT(at(3 * 800 + 200, 1), 1000) << "not heard on its frame";
  EXPECT_EQ(at(3 * 800 + 200, 0), 0) << "panned right, heard left";
}

}  // namespace

}  // namespace volley
