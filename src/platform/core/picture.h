// A picture read pixel by pixel: (0, 0) is the lower-left pixel and each
// 8-bit channel k reads as k / 255.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/field_traits.h"
#include "platform/core/math.h"

namespace volley {

class Picture {
 public:
  // Throws ContentError naming the file when it is not a readable PNG.
  static Picture LoadPng(const std::string& path, const std::string& shownName = "");
  static Picture FromBytes(const unsigned char* data, size_t size, const std::string& shownName);
  // For Assets<Picture>: designer fields name pictures by content path.
  static std::unique_ptr<Picture> LoadAsset(const std::string& fullPath, const std::string& shownName);
  // Written whole beside the target and renamed over it, so a failed write
  // keeps the old picture; only a regular file (or none) is replaced.
  // False with the reason, naming the file and the OS error.
  static bool WritePng(const std::string& path, int width, int height, const unsigned char* rgbaTopDown,
                       std::string* error = nullptr);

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

// A picture field: "levels/1_archers.png", relative to the content folder.
template <>
struct FieldTraits<const Picture*> {
  static constexpr const char* kName = "picture";
  static void Load(const Picture*& out, LoadContext& c);
  static void Remap(const Picture*&, const RemapTable&) {}
};

}  // namespace volley
