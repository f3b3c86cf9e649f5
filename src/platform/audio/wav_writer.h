// Writes a 16-bit stereo WAV file as the mix is rendered, and fixes its
// sizes in the header when closed.
#pragma once

#include <cstdio>
#include <string>

namespace volley {

class WavWriter {
 public:
  ~WavWriter();
  // False with the reason when the file cannot be created.
  bool Open(const std::string& path, int rate, std::string& why);
  void Write(const float* stereo, int frames);
  // False when a write failed on the way.
  bool Close(std::string& why);
  bool open() const { return file_ != nullptr; }

 private:
  void Failed();
  std::FILE* file_ = nullptr;
  std::string path_;
  int rate_ = 0;
  long long frames_ = 0;
  int error_ = 0;  // the first failed write's errno
};

}  // namespace volley
