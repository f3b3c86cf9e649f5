// The default audio output, through SDL2's own audio. SDL is opened at run
// time, as drawing opens it, so a headless run never loads it. The device
// pulls the mix on SDL's thread: it drains the command queue, then renders.
#pragma once

#include <string>

namespace volley {

class Mixer;
class CommandQueue;

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Starts the stream; false with the reason when there is no device.
  bool Open(Mixer& mixer, CommandQueue& queue, std::string& why);
  void Close();
  bool open() const { return device_ != 0; }

 private:
  static void Pull(void* self, unsigned char* stream, int bytes);
  Mixer* mixer_ = nullptr;
  CommandQueue* queue_ = nullptr;
  unsigned device_ = 0;
};

}  // namespace volley
