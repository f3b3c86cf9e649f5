// The audio thread's work: one device buffer (512 frames, about 11 ms at
// 48 kHz) mixed from N voices of the shipped sounds, limiter included.
// The budget is the buffer's own length; the figure says how much of it
// the mix takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/sound_clip.h"

namespace volley {

namespace {

void BM_MixOneDeviceBuffer(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  // The ambience is the one long sound: each voice loops it so none ends mid-run.
  auto clip = SoundClip::LoadAsset(std::string(VOLLEY_CONTENT_DIR_FOR_BENCH) + "/sounds/ambience_meadow.wav",
                                   "sounds/ambience_meadow.wav");
  clip->Decode();
  Mixer mixer;
  for (int v = 0; v < voices; v++)
    mixer.Apply(
        {v, clip.get(), 0.5f, 0.9f + 0.01f * static_cast<float>(v), -0.8f + 0.1f * static_cast<float>(v), true});
  std::vector<float> out(2 * 512);
  for (auto _ : state) {
    mixer.Render(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["buffer_ms"] = 512.0 * 1000.0 / SoundClip::kRate;
}
BENCHMARK(BM_MixOneDeviceBuffer)->Arg(1)->Arg(Mixer::kVoices)->Arg(Mixer::kVoices + 1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace volley

BENCHMARK_MAIN();
