// A picture read pixel by pixel: (0, 0) is the lower-left pixel and each
// 8-bit channel k reads as k / 255.
#pragma once

#include <string>
#include <vector>

#include "platform/core/math.h"

class Picture {
 public:
  // Throws ContentError naming the file when it is not a readable PNG.
  static Picture LoadPng(const std::string& path, const std::string& shownName = "");
  static Picture FromBytes(const unsigned char* data, size_t size, const std::string& shownName);
  static bool WritePng(const std::string& path, int width, int height, const unsigned char* rgbaTopDown);

  int width() const { return width_; }
  int height() const { return height_; }
  Color GetPixel(int x, int y) const;
  const std::string& name() const { return name_; }

  static constexpr int kMaxSide = 4096;

 private:
  int width_ = 0, height_ = 0;
  std::string name_;
  std::vector<unsigned char> rgba_;  // bottom row first
};
