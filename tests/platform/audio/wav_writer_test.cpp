// The mix file as other programs read it: Python's wave module and sox
// agree with what was written, header field by header field.
#include "platform/audio/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/run_volley.h"

namespace volley {

namespace {

TEST(WavWriter, AnotherReaderSeesTheRateChannelsFramesAndSamplesWritten) {
  // More frames than one block of the writer, an odd count, and values
  // that show a swapped channel or a lost sign.
  constexpr int kFrames = 1001;
  std::vector<float> stereo(static_cast<size_t>(kFrames) * 2);
  for (int i = 0; i < kFrames; i++) {
    stereo[static_cast<size_t>(i) * 2] = static_cast<float>(i % 100) / 100.0f;
    stereo[static_cast<size_t>(i) * 2 + 1] = -0.5f;
  }
  const std::string path = MakeTempDir("wav") + "/mix.wav";
  WavWriter w;
  std::string why;
  ASSERT_TRUE(w.Open(path, 48000, why)) << why;
  w.Write(stereo.data(), 600);
  w.Write(stereo.data() + 1200, kFrames - 600);
  ASSERT_TRUE(w.Close(why)) << why;

  // The byte rate and block align are read from the header itself, as a
  // player sizing its buffers would.
  RunResult py = RunCommand(
      "python3 -c 'import wave,struct,sys; w=wave.open(sys.argv[1]); h=open(sys.argv[1],\"rb\").read(44); "
      "br,ba=struct.unpack(\"<IH\",h[28:34]); f=w.readframes(w.getnframes()); "
      "s=struct.unpack(\"<%dh\" % (len(f)//2), f); "
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), br, ba, s[0], s[1], s[2], "
      "s[-2], s[-1])' " +
      path);
  EXPECT_EQ(py.status, 0) << py.out;
  // Frame 1000 is 0.00 left; frame 1 is 0.01 left (328); right is always -0.5.
  EXPECT_EQ(py.out, "2 2 48000 1001 192000 4 0 -16384 328 0 -16384\n");

  RunResult sox = RunCommand("sox --i " + path);
  EXPECT_EQ(sox.status, 0) << sox.out;
  for (const char* said : {"Channels       : 2", "Sample Rate    : 48000", "1001 samples", "Precision      : 16-bit"})
    EXPECT_NE(sox.out.find(said), std::string::npos) << said << " in:\n" << sox.out;
}

TEST(WavWriter, AnEmptyMixIsAValidFileOfNoFrames) {
  const std::string path = MakeTempDir("wav") + "/empty.wav";
  {
    WavWriter w;
    std::string why;
    ASSERT_TRUE(w.Open(path, 44100, why)) << why;
  }
  RunResult py = RunCommand(
      "python3 -c 'import wave,sys; w=wave.open(sys.argv[1]); print(w.getnchannels(), w.getframerate(), "
      "w.getnframes())' " +
      path);
  EXPECT_EQ(py.status, 0) << py.out;
  EXPECT_EQ(py.out, "2 44100 0\n");
}

}  // namespace

}  // namespace volley
