// A strip of small pictures of the drawn frames, side by side in rows,
// written as one PNG: a fall, a charge or a volley at a glance.
#pragma once

#include <string>
#include <vector>

namespace volley {

class FrameStrip {
 public:
  // Each picture is the frame shrunk by `shrink`; `perRow` pictures a row.
  explicit FrameStrip(int shrink = 4, int perRow = 6) : shrink_(shrink), perRow_(perRow) {}
  void Add(const std::vector<unsigned char>& rgbaTopDown, int width, int height);
  // False with the reason when nothing was added or the file was not written.
  bool Write(const std::string& path, std::string& error) const;
  size_t count() const { return pictures_.size(); }

 private:
  int shrink_, perRow_;
  int w_ = 0, h_ = 0;  // of one small picture
  std::vector<std::vector<unsigned char>> pictures_;
};

}  // namespace volley
