/*
 * Turns PNG data into 8-bit RGBA pixels stored bottom row first, and writes such pixels back out
 * as PNG. Pictures come in two ways: decoded at once from a file or memory, or as an asset whose
 * chunks are only checked and whose pixels are decoded when first asked for. An asset keeps its
 * file path, so its pixels can be dropped and decoded again later. Loading failures surface as
 * ContentError carrying the shown name, while writing reports through its return value and an
 * error string.
 */
#include "platform/core/picture.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/core/content.h"
#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/load_context.h"

namespace volley {

Picture Picture::LoadPng(const std::string& path, const std::string& shownName) {
  std::string name = shownName.empty() ? path : shownName;
  std::vector<unsigned char> bytes;
  std::string why;
  if (!Files::ReadBytes(path, bytes, &why)) throw ContentError(name + ": cannot read the picture (it " + why + ")");
  return FromBytes(bytes.data(), bytes.size(), name);
}

namespace {

// Serves libpng as both its read pointer and its error pointer, so the two callbacks below share
// it. `at` never passes `size`.
struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t at;
  char message[200];
};

// Comparing with the bytes left, rather than adding n to `at`, cannot overflow. png_error does not
// return, so the copy runs only when all n bytes are there.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->at) png_error(png, "the file ends inside the picture");
  std::memcpy(out, src->data + src->at, n);
  src->at += n;
}

// libpng requires that an error handler never return. The text is copied first, cut to fit the
// buffer, and the jump then lands at the setjmp in DecodeRgba.
void PngFailed(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler of our own, libpng would print its warnings to stderr.
void PngWarned(png_structp, png_const_charp) {}

// The file's own samples as 8-bit RGBA, whatever its kind (palette, grey,
// grey with alpha, 16-bit), with no gamma applied: a colour table's exact
// colours must match. `size` is set after the header; false with
// `src.message` on damage.
bool DecodeRgba(PngSource& src, png_uint_32& width, png_uint_32& height, std::vector<unsigned char>& rgba,
                std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngFailed, PngWarned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Later libpng errors arrive here as a second, nonzero return. The vectors belong to the caller
  // because a jump that skips a local's destructor is undefined. Width and height are the caller's
  // too, so it can still see whether the header was read.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, ReadPngBytes);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
    // Returns true with nothing allocated: the caller tests the same limits and reports the size,
    // which says more than a decoding error would.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  int type = png_get_color_type(png, info);
  // Scales instead of dropping the low byte: a 16-bit sample of 255 becomes 1, not 0.
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque alpha only to pixels that have none; alpha from the file or from a tRNS chunk
  // stays.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below are spaced width * 4 bytes apart, so a wider layout would write past
  // them. The row size reflects the conversions only after png_read_update_info.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");
  try {
    rgba.resize(static_cast<size_t>(width) * height * 4);
    rows.resize(height);
  } catch (...) {
    // Out of memory: the library's own state goes before the error does.
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  // The bottom row first, so (0, 0) is lower-left.
  for (png_uint_32 y = 0; y < height; y++) rows[y] = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
  png_read_image(png, rows.data());
  // Reads on through the end marker, so a file cut off just after its pixels fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Picture Picture::FromBytes(const unsigned char* data, size_t size, const std::string& shownName) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw ContentError(shownName + ": not a PNG picture (bad signature)");
  // The initial message stands when decoding fails before PngFailed has written one.
  PngSource src{data, size, 0, "not a readable PNG"};
  png_uint_32 width = 0, height = 0;
  Picture pic;
  std::vector<png_bytep> rows;
  if (!DecodeRgba(src, width, height, pic.rgba_, rows)) {
    // Both sizes still 0 means the failure came before the header was read; otherwise the damage
    // lies further on.
    if (width == 0 && height == 0) throw ContentError(shownName + ": not a readable PNG (" + src.message + ")");
    throw ContentError(shownName + ": damaged PNG data (" + src.message + ")");
  }
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    throw ContentError(shownName + ": picture is " + std::to_string(width) + "x" + std::to_string(height) +
                       ", expected 1 to " + std::to_string(kMaxSide) + " pixels a side");
  pic.name_ = shownName;
  pic.width_ = static_cast<int>(width);
  pic.height_ = static_cast<int>(height);
  pic.decoded_ = true;
  return pic;
}

// Expects tightly packed rows with the top one first, the reverse of what Rgba() returns, so a
// Picture's pixels must be flipped before they are passed here.
bool Picture::WritePng(const std::string& path, int width, int height, const unsigned char* rgbaTopDown,
                       std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory: the library's own file writer deletes its target
  // when a write fails, whatever stood there.
  // Room for the picture stored without compression: one pass, never short.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<unsigned char> bytes(size);
  // `size` goes in as the buffer's capacity and comes out as the encoded length, which is why the
  // write below uses it and not bytes.size().
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgbaTopDown, 0, nullptr)) {
    if (error) *error = "cannot encode the picture for '" + path + "': " + image.message;
    return false;
  }
  return Files::WriteBytes(path, bytes.data(), size, true, error);
}

// (0, 0) is the lower-left pixel. Outside the picture the result is clear, without decoding
// anything. In a picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
Color Picture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  if (!decoded_) Decode();
  const unsigned char* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

const std::vector<unsigned char>& Picture::Rgba() const {
  if (!decoded_) Decode();
  return rgba_;
}

// Does nothing for a picture without a file, since its pixels could not be decoded again. Swapping
// with an empty vector frees the memory, which clear() would not; pointers into the pixels are
// invalid afterwards.
void Picture::Release() const {
  if (file_.empty()) return;
  std::vector<unsigned char>().swap(rgba_);
  decoded_ = false;
}

void Picture::Decode() const {
  try {
    Picture full = LoadPng(file_, name_);
    // The size was already given out from the header read at load, so a file since replaced by one
    // of another size is refused before rgba_ changes.
    if (full.width_ != width_ || full.height_ != height_)
      throw ContentError(name_ + ": the picture changed since the game started (was " + std::to_string(width_) + "x" +
                         std::to_string(height_) + ", now " + std::to_string(full.width_) + "x" +
                         std::to_string(full.height_) + ")");
    rgba_ = std::move(full.rgba_);
    decoded_ = true;
  } catch (const std::bad_alloc&) {
    throw ContentError(name_ + ": out of memory decoding this " + std::to_string(width_) + "x" +
                       std::to_string(height_) + " picture");
  }
}

namespace {

// PNG stores numbers with the high byte first: 0, 0, 1, 0 reads as 256.
uint32_t Read32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The file's chunks, walked without inflating anything: sizes and colour
// kinds in the header, each chunk inside the file with its CRC, image data
// present and the end marker last. Returns the header's size.
std::pair<uint32_t, uint32_t> CheckStructure(const std::vector<unsigned char>& b, const std::string& name) {
  if (b.size() < 8 || png_sig_cmp(b.data(), 0, 8) != 0)
    throw ContentError(name + ": not a PNG picture (bad signature)");
  auto damaged = [&](const std::string& what) { return ContentError(name + ": damaged PNG data (" + what + ")"); };
  uint32_t width = 0, height = 0;
  bool data = false;
  for (size_t at = 8, index = 0;; index++) {
    // A chunk takes at least 12 bytes: length, type and checksum, 4 each. `at` never passes the
    // end, because the length check below bounds each step, so the subtractions cannot wrap.
    if (b.size() - at < 12) throw damaged("the file ends inside chunk " + std::to_string(index));
    uint32_t length = Read32(&b[at]);
    std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    if (length > b.size() - at - 12) throw damaged("the file ends inside chunk " + std::to_string(index) + ", " + type);
    const unsigned char* body = &b[at + 8];
    // The checksum covers the type and the body but not the length field, hence length + 4 bytes
    // from at + 4.
    uLong crc = crc32(0L, &b[at + 4], static_cast<uInt>(length + 4));
    if (crc != Read32(body + length))
      throw damaged("chunk " + std::to_string(index) + ", " + type + ", at byte " + std::to_string(at) +
                    " fails its checksum");
    if (index == 0) {
      if (type != "IHDR" || length != 13) throw damaged("expected the IHDR header chunk first");
      width = Read32(body);
      height = Read32(body + 4);
      int depth = body[8], kind = body[9];
      // Palette pictures stop at depth 8, and only grey and palette allow depths below 8. The
      // three bytes tested next are compression, filter and interlace; only interlace may be 1.
      bool known = (kind == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                   (kind == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                   ((kind == 2 || kind == 4 || kind == 6) && (depth == 8 || depth == 16));
      if (!known || body[10] != 0 || body[11] != 0 || body[12] > 1)
        throw damaged("colour type " + std::to_string(kind) + " at depth " + std::to_string(depth) +
                      " is not a PNG kind");
    }
    if (type == "IDAT") data = true;
    // A 13-byte IHDR at byte 8 moves `at` to 33. Bytes after IEND are not looked at.
    at += 12 + length;
    if (type == "IEND") break;
  }
  if (!data) throw damaged("no image data");
  if (width == 0 || height == 0 || width > Picture::kMaxSide || height > Picture::kMaxSide)
    throw ContentError(name + ": picture is " + std::to_string(width) + "x" + std::to_string(height) +
                       ", expected 1 to " + std::to_string(Picture::kMaxSide) + " pixels a side");
  return {width, height};
}

}  // namespace

// Reads the whole file to check it but keeps only the name, path and size, so damage to the chunks
// shows at load while the pixels cost no memory until needed.
std::unique_ptr<Picture> Picture::LoadAsset(const std::string& fullPath, const std::string& shownName) {
  std::vector<unsigned char> bytes;
  if (!Files::ReadBytes(fullPath, bytes))
    throw ContentError(shownName + ": cannot read the picture (missing or unreadable)");
  auto [width, height] = CheckStructure(bytes, shownName);
  auto pic = std::make_unique<Picture>();
  pic->name_ = shownName;
  pic->file_ = fullPath;
  pic->width_ = static_cast<int>(width);
  pic->height_ = static_cast<int>(height);
  return pic;
}

// Rethrows a picture's error through c.Fail, so the message also names the place in the content
// that asked for it.
void FieldTraits<const Picture*>::Load(const Picture*& out, LoadContext& c) {
  if (!c.value->is_string()) c.Fail("a picture file such as \"levels/1_archers.png\"");
  try {
    out = Assets<Picture>::Get(c.value->get<std::string>());
  } catch (const ContentError& e) {
    c.Fail(std::string("a readable PNG picture (") + e.what() + ")");
  }
}

}  // namespace volley
