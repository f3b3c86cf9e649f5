/*
 * Shrinks frames as they are added, holds them in memory, and lays them out in one grid when the
 * PNG is written; the first frame accepted fixes the cell size, which Write relies on for its
 * offsets.
 */
#include "frame_strip.h"
#include <algorithm>

#include "platform/core/picture.h"

namespace volley {

void FrameStrip::Add(const std::vector<unsigned char>& rgba, int width, int height) {
  // Integer division leaves out a remainder at the right and bottom edges: with a shrink of 4,
  // widths of 1080 and 1082 both give 270. A frame smaller than one block gives 0 and is skipped.
  int w = width / shrink_, h = height / shrink_;
  if (w <= 0 || h <= 0) return;
  if (pictures_.empty()) {
    w_ = w;
    h_ = h;
  }
  if (w != w_ || h != h_) return;  // the drawable changed size: keep the strip even
  std::vector<unsigned char> small(static_cast<size_t>(w) * h * 4);
  // A box filter: each small pixel is the mean of its shrink x shrink block.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 4; c++) {
        unsigned sum = 0;
        for (int dy = 0; dy < shrink_; dy++)
          for (int dx = 0; dx < shrink_; dx++)
            sum += rgba[(static_cast<size_t>(y * shrink_ + dy) * width + (x * shrink_ + dx)) * 4 + c];
        small[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<unsigned char>(sum / (shrink_ * shrink_));
      }
  pictures_.push_back(std::move(small));
}

bool FrameStrip::Write(const std::string& path, std::string& error) const {
  if (pictures_.empty()) {
    error = "no frame was drawn";
    return false;
  }
  int cols = std::min<int>(perRow_, static_cast<int>(pictures_.size()));
  // Rounds up so a part-filled last row counts: 8 pictures in 6 columns give (8 + 5) / 6 = 2 rows.
  int rows = (static_cast<int>(pictures_.size()) + cols - 1) / cols;
  const int gap = 4;
  int W = cols * w_ + (cols - 1) * gap, H = rows * h_ + (rows - 1) * gap;
  // Filling with 255 makes the gaps and the unused cells of the last row opaque white.
  std::vector<unsigned char> out(static_cast<size_t>(W) * H * 4, 255);
  for (size_t i = 0; i < pictures_.size(); i++) {
    int ox = static_cast<int>(i % cols) * (w_ + gap), oy = static_cast<int>(i / cols) * (h_ + gap);
    for (int y = 0; y < h_; y++)
      std::copy_n(pictures_[i].data() + static_cast<size_t>(y) * w_ * 4, static_cast<size_t>(w_) * 4,
                  out.data() + (static_cast<size_t>(oy + y) * W + ox) * 4);
  }
  return Picture::WritePng(path, W, H, out.data(), &error);
}

}  // namespace volley
