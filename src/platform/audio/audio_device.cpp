#include "platform/audio/audio_device.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include "platform/audio/command_queue.h"
#include "platform/audio/internal/alsa_messages.h"
#include "platform/audio/mixer.h"
#include "platform/audio/sound_clip.h"

namespace volley {

namespace {

struct SdlAudio {
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
};

#ifdef __EMSCRIPTEN__
// Linked in: SDL's Web Audio path. The page resumes its audio context at the
// first touch, as browsers allow; until then the game is silent.
const SdlAudio* LoadSdl(std::string& why) {
  static const SdlAudio fns{&::SDL_InitSubSystem,    &::SDL_QuitSubSystem,    &::SDL_OpenAudioDevice,
                            &::SDL_PauseAudioDevice, &::SDL_CloseAudioDevice, &::SDL_GetError};
  why.clear();
  return &fns;
}
#else
template <class F>
bool Find(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

// Never closed, like the drawing libraries: SDL keeps threads of its own.
const SdlAudio* LoadSdl(std::string& why) {
  static SdlAudio fns;
  static bool tried = false, ok = false;
  static std::string reason;
  if (!tried) {
    tried = true;
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      reason = std::string("libSDL2-2.0.so.0 could not be loaded (") + (e ? e : "no reason given") + ")";
    } else if (!Find(lib, "SDL_InitSubSystem", fns.InitSubSystem) ||
               !Find(lib, "SDL_QuitSubSystem", fns.QuitSubSystem) ||
               !Find(lib, "SDL_OpenAudioDevice", fns.OpenAudioDevice) ||
               !Find(lib, "SDL_PauseAudioDevice", fns.PauseAudioDevice) ||
               !Find(lib, "SDL_CloseAudioDevice", fns.CloseAudioDevice) || !Find(lib, "SDL_GetError", fns.GetError)) {
      reason = "libSDL2-2.0.so.0 lacks its audio functions";
    } else {
      ok = true;
    }
  }
  why = reason;
  return ok ? &fns : nullptr;
}
#endif

}  // namespace

AudioDevice::~AudioDevice() { Close(); }

bool AudioDevice::Open(Mixer& mixer, CommandQueue& queue, std::string& why) {
  const SdlAudio* sdl = LoadSdl(why);
  if (!sdl) return false;
  SilenceAlsaMessages();
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = std::string("SDL audio could not start: ") + sdl->GetError();
    return false;
  }
  mixer_ = &mixer;
  queue_ = &queue;
  SDL_AudioSpec want{};
  want.freq = SoundClip::kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: a bow is heard with the frame that looses it
  want.callback = &AudioDevice::Pull;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts to whatever the device takes.
  device_ = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    why = std::string("no audio device: ") + sdl->GetError();
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl->PauseAudioDevice(device_, 0);
  return true;
}

void AudioDevice::Close() {
  if (!device_) return;
  std::string why;
  if (const SdlAudio* sdl = LoadSdl(why)) {
    // Waits for a running pull to finish, so the mixer may go after this.
    sdl->CloseAudioDevice(device_);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
  }
  device_ = 0;
}

void AudioDevice::Pull(void* self, unsigned char* stream, int bytes) {
  auto* d = static_cast<AudioDevice*>(self);
  VoiceCommand c;
  while (d->queue_->Pop(c)) d->mixer_->Apply(c);
  // A frame is two floats, 8 bytes, so a 4096-byte request renders 512 frames.
  d->mixer_->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace volley
