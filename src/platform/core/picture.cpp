#include "platform/core/picture.h"

#include <png.h>

#include <cstring>

#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/json.h"

Picture Picture::LoadPng(const std::string& path, const std::string& shownName) {
  std::string name = shownName.empty() ? path : shownName;
  std::vector<unsigned char> bytes;
  if (!Files::ReadBytes(path, bytes)) throw ContentError(name + ": cannot read the picture (missing or unreadable)");
  return FromBytes(bytes.data(), bytes.size(), name);
}

Picture Picture::FromBytes(const unsigned char* data, size_t size, const std::string& shownName) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw ContentError(shownName + ": not a PNG picture (bad signature)");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size))
    throw ContentError(shownName + ": not a readable PNG (" + image.message + ")");
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    throw ContentError(shownName + ": picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                       ", expected 1 to " + std::to_string(kMaxSide) + " pixels a side");
  }
  image.format = PNG_FORMAT_RGBA;
  Picture pic;
  pic.name_ = shownName;
  pic.width_ = static_cast<int>(image.width);
  pic.height_ = static_cast<int>(image.height);
  pic.rgba_.resize(PNG_IMAGE_SIZE(image));
  // A negative stride stores the bottom row first, so (0, 0) is lower-left.
  if (!png_image_finish_read(&image, nullptr, pic.rgba_.data(), -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image)),
                             nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    throw ContentError(shownName + ": damaged PNG data (" + why + ")");
  }
  return pic;
}

bool Picture::WritePng(const std::string& path, int width, int height, const unsigned char* rgbaTopDown) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgbaTopDown, 0, nullptr) != 0;
}

Color Picture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  const unsigned char* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::unique_ptr<Picture> Picture::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  return std::make_unique<Picture>(LoadPng(fullPath, shownName));
}

void FieldTraits<const Picture*>::Load(const Picture*& out, LoadContext& c) {
  if (!c.value->is_string()) c.Fail("a picture file such as \"levels/1_archers.png\"");
  try {
    out = Assets<Picture>::Get(c.value->get<std::string>());
  } catch (const ContentError& e) {
    c.Fail(std::string("a readable PNG picture (") + e.what() + ")");
  }
}
