// Sound files: what is read, and what is refused, by name.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/sound_clip.h"
#include "platform/core/json.h"
#include "support/engine_fixture.h"
#include "wav_bytes.h"

namespace volley {

namespace {

// The 16-bit step is 1/32768, about 0.00003, so a tolerance of 1e-4 allows for rounding but not
// for a wrong scale or a lost sign.
TEST(SoundClip, ReadsMonoAndFoldsStereoAtTheMixersRate) {
  auto mono = SoundClip::FromWav(WavBytes({0.5f, -0.25f, 0.0f}), "sounds/a.wav");
  ASSERT_EQ(mono->frames(), 3);
  EXPECT_NEAR(mono->samples()[0], 0.5f, 1e-4f);
  EXPECT_NEAR(mono->samples()[1], -0.25f, 1e-4f);

  WavLayout stereo;
  stereo.channels = 2;
  // Four interleaved values make two frames. Each frame folds to the mean of its pair: (0.5 + 0.1)
  // / 2 = 0.3 and (-0.5 - 0.1) / 2 = -0.3. A plain sum would give 0.6.
  auto folded = SoundClip::FromWav(WavBytes({0.5f, 0.1f, -0.5f, -0.1f}, stereo), "sounds/b.wav");
  ASSERT_EQ(folded->frames(), 2);
  EXPECT_NEAR(folded->samples()[0], 0.3f, 1e-4f);
  EXPECT_NEAR(folded->samples()[1], -0.3f, 1e-4f);

  // Half the rate: twice the frames, the in-between ones interpolated.
  WavLayout half;
  half.rate = 24000;
  auto up = SoundClip::FromWav(WavBytes({0.0f, 0.5f, 1.0f}, half), "sounds/c.wav");
  // Three source frames have two gaps and each gap gains one frame, so the count is 3 + 2 = 5, not
  // 6. Sample 1 lies halfway between 0.0 and 0.5, and sample 4 is the last source value itself.
  ASSERT_EQ(up->frames(), 5);
  EXPECT_NEAR(up->samples()[1], 0.25f, 1e-3f);
  EXPECT_NEAR(up->samples()[4], 1.0f, 1e-3f);
  // The length follows the converted frames at the mixer's rate, not the source's 3 frames at
  // 24000.
  EXPECT_NEAR(up->seconds(), 5.0 / SoundClip::kRate, 1e-9);

  WavLayout eight;
  eight.bits = 8;
  // An 8-bit step is 1/128, about 0.008, hence the wide tolerance.
  EXPECT_NEAR(SoundClip::FromWav(WavBytes({0.5f}, eight), "x")->samples()[0], 0.5f, 0.01f);
  WavLayout deep;
  deep.bits = 24;
  // A negative value shows that the sign survives being put together from three bytes.
  EXPECT_NEAR(SoundClip::FromWav(WavBytes({-0.75f}, deep), "x")->samples()[0], -0.75f, 1e-5f);
}

// A chunk of odd size is followed by a pad byte; the next chunk starts after it.
TEST(SoundClip, AnOddSizedChunkIsSkippedWithItsPadByte) {
  std::vector<unsigned char> bytes = WavBytes({0.5f, -0.25f});
  const std::vector<unsigned char> note = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // The 12-byte RIFF header and the 24-byte format chunk end at 36, so the note lands between the
  // format and data chunks. A reader that ignored the pad byte would look for the next id one byte
  // early and miss the data.
  bytes.insert(bytes.begin() + 36, note.begin(), note.end());
  // The RIFF size is little-endian from byte 4. This file is small enough that adding 12 to the
  // low byte does not carry into the next.
  bytes[4] = static_cast<unsigned char>(bytes[4] + note.size());
  auto clip = SoundClip::FromWav(bytes, "sounds/noted.wav");
  ASSERT_EQ(clip->frames(), 2);
  EXPECT_NEAR(clip->samples()[0], 0.5f, 1e-4f);
  EXPECT_NEAR(clip->samples()[1], -0.25f, 1e-4f);
}

// `what` only labels a failing case.
struct Damage {
  const char* what;
  std::vector<unsigned char> bytes;
  const char* expected;  // part of the message
};

// The bytes with the four-letter chunk id at `at` replaced by `id`.
std::vector<unsigned char> WithChunkId(std::vector<unsigned char> bytes, size_t at, const char (&id)[5]) {
  // Only four letters are copied, not the terminator. `bytes` is a copy, so the caller's good file
  // stays whole for the next case.
  for (size_t i = 0; i < 4; i++) bytes.at(at + i) = static_cast<unsigned char>(id[i]);
  return bytes;
}

std::vector<Damage> Damages() {
  std::vector<unsigned char> good = WavBytes({0.1f, 0.2f, 0.3f, 0.4f});
  std::vector<Damage> d;
  // Twelve bytes is as long as a RIFF header, so this must be refused for its content and not for
  // its length.
  d.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "expected a WAV file"});
  d.push_back({"empty", {}, "expected a WAV file"});
  auto cut = good;
  // Four 16-bit samples after 44 bytes of headers make 52 bytes. Cutting to 50 leaves 6 of the 8
  // data bytes the chunk claims.
  cut.resize(50);  // the data chunk claims more than is there
  d.push_back({"cut short", cut, "runs past the end"});
  WavLayout compressed;
  // The bit depth stays at 16, which is accepted, so only the format tag can cause the refusal.
  compressed.format = 3;
  d.push_back({"float samples", WavBytes({0.1f}, compressed), "uncompressed PCM"});
  WavLayout many;
  many.channels = 6;
  d.push_back({"six channels", WavBytes(std::vector<float>(6, 0.1f), many), "1 or 2 channels"});
  WavLayout wide;
  wide.bits = 32;
  d.push_back({"32 bits", WavBytes({0.1f}, wide), "8, 16 or 24 bits"});
  WavLayout slow;
  slow.rate = 100;
  d.push_back({"rate 100", WavBytes({0.1f}, slow), "sample rate"});
  d.push_back({"no samples", WavBytes({}), "holds no samples"});
  // Byte 36 holds the id of the data chunk and byte 12 that of the format chunk. Renaming one
  // leaves sizes and layout intact, so the chunk is absent only by name.
  d.push_back({"no data chunk", WithChunkId(good, 36, "junk"), "no data chunk"});
  d.push_back({"no format chunk", WithChunkId(good, 12, "junk"), "no format chunk"});
  return d;
}

TEST(SoundClip, ADamagedFileIsRefusedByNameWithWhatIsWrong) {
  for (const Damage& d : Damages()) {
    try {
      SoundClip::FromWav(d.bytes, "sounds/bow_release.wav");
      // This failure does not end the test, so the remaining cases still run.
      ADD_FAILURE() << d.what << ": accepted";
    } catch (const ContentError& e) {
      std::string m = e.what();
      // `rfind` with position 0 matches only at the start, so the message must begin with the
      // file's name.
      EXPECT_EQ(m.rfind("sounds/bow_release.wav: ", 0), 0u) << d.what << ": " << m;
      EXPECT_NE(m.find(d.expected), std::string::npos) << d.what << ": " << m;
    }
  }
}

// A clip read as an asset is checked and knows its length at once, and
// decodes later to what a clip decoded at once holds.
TEST(SoundClip, AnAssetKnowsItsLengthBeforeItIsDecodedAndDecodesToTheSameSamples) {
  struct Case {
    const char* what;
    WavLayout layout;
    std::vector<float> samples;
  };
  WavLayout stereo, third, stereoHalf;
  stereo.channels = 2;
  third.rate = 16000;
  third.bits = 8;
  stereoHalf.channels = 2;
  stereoHalf.rate = 24000;
  stereoHalf.bits = 24;
  const Case cases[] = {
      {"mono at the mixer's rate", {}, {0.5f, -0.25f, 0.0f, 0.75f}},
      {"stereo", stereo, {0.5f, 0.1f, -0.5f, -0.1f, 0.2f, 0.2f}},
      {"8 bits at a third of the rate", third, {0.0f, 0.5f, -0.5f, 0.25f, 1.0f}},
      {"24-bit stereo at half the rate", stereoHalf, {0.0f, 0.1f, 0.5f, 0.4f, 1.0f, 0.9f}},
  };
  const std::string dir = MakeTempDir("clips");
  for (const Case& c : cases) {
    const std::vector<unsigned char> bytes = WavBytes(c.samples, c.layout);
    const std::string path = dir + "/clip.wav";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before `LoadAsset` opens the path. Each case overwrites the same file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto now = SoundClip::FromWav(bytes, "sounds/clip.wav");
    auto later = SoundClip::LoadAsset(path, "sounds/clip.wav");
    EXPECT_TRUE(now->decoded()) << c.what;
    EXPECT_FALSE(later->decoded()) << c.what;
    EXPECT_TRUE(later->samples().empty()) << c.what;
    // The length worked out from the undecoded file must match the number of samples that decoding
    // really produced, rate conversion included.
    EXPECT_EQ(later->frames(), static_cast<int>(now->samples().size())) << c.what;
    EXPECT_EQ(later->seconds(), now->seconds()) << c.what;
    later->Decode();
    EXPECT_TRUE(later->decoded()) << c.what;
    // The comparison is exact, without a tolerance, so both ways of loading must do the same
    // arithmetic.
    EXPECT_EQ(later->samples(), now->samples()) << c.what;
    later->Decode();  // once only
    EXPECT_EQ(later->samples(), now->samples()) << c.what;
  }
}

TEST(SoundClip, AMissingFileIsRefusedByName) {
  try {
    // The disk path and the name differ on purpose: the message must carry the name.
    SoundClip::LoadAsset("/nonexistent/sounds/gone.wav", "sounds/gone.wav");
    ADD_FAILURE() << "accepted";
  } catch (const ContentError& e) {
    EXPECT_STREQ(e.what(), "sounds/gone.wav: the sound file is missing or cannot be read");
  }
}

}  // namespace

}  // namespace volley
