/*
 * Turns the command line into an AppOptions in one pass and stops at the first error, leaving its
 * message in `error`. Each value is checked for form and range as it is read. Rules that tie two
 * options together wait until the loop has ended, so options may come in any order. Paths are only
 * required to be non-empty here, and main checks several of them against the file system
 * afterwards.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/core/json.h"

namespace volley {

namespace {
// The whole text must be a decimal number within lo to hi, both included; `out` is left untouched
// on failure. strtoll skips leading blanks and takes a sign, so " +5" reads as 5.
bool ParseInteger(const std::string& text, long long lo, long long hi, long long& out) {
  // For an empty text strtoll gives 0 with `end` on the terminator, which would pass as a number
  // wherever the range includes 0.
  if (text.empty()) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // A character left at `end` refuses "12x", and also text with no digits, where `end` stays at
  // the start.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}
}  // namespace

// main prints this to stdout for --help and to stderr after a parse error. The defaults and ranges
// are plain text, so a change to a limit in ParseOptions must be repeated here.
std::string Usage() {
  return "usage: volley [options]\n"
         "  --headless            run without a window (deterministic 1/60 s frames)\n"
         "  --frames N            stop after N frames\n"
         "  --input FILE          play a recorded or scripted input file\n"
         "  --record FILE         write this session's input file on exit ('-' for stdout)\n"
         "  --trace FILE          write the event trace ('-' for stdout)\n"
         "  --seed N              seed of the random generator (default 0)\n"
         "  --data-dir DIR        folder of the stored settings and data files\n"
         "  --content DIR         content folder (default: the one installed with the game)\n"
         "  --screenshot FILE     write the last frame as a PNG (offscreen when headless)\n"
         "  --strip FILE          write a strip of frames as one PNG\n"
         "  --strip-every N       frames between strip pictures (default 30)\n"
         "  --autoplay [PLAYER]   a bot plays through the pointer, as a player would:\n"
         "                        expert (the default) or novice\n"
         "  --levels N            with --autoplay: play N levels, then print a summary\n"
         "  --trace-units N       every N frames, a trace line per living unit and arrow in flight\n"
         "  --size WxH            screen size in pixels (default 1080x1920)\n"
         "  --mute                no sound this run (the stored sound switch is kept)\n"
         "  --audio-out FILE.wav  with --headless: write the mix of the run as a WAV file\n"
         "  --ready-fd N          after the first frame, write one byte to open file descriptor N\n"
         "  --threads N           threads sharing the units' animation (1 to 64; default: the\n"
         "                        environment's VOLLEY_THREADS, else cores - 1, at most 3)\n"
         "  --version             print the version and the commit it was built from\n"
         "  --help                this text\n";
}

// On false, `out` may already hold the options read before the bad one, so a caller should not use
// it then.
bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Moves `i` on, so the loop does not read the value as an option. The next argument is taken
    // even when it starts with '-', which lets '-' stand for stdout.
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = "option " + a + " needs a value";
        return false;
      }
      v = argv[++i];
      if (v.empty()) {
        error = "option " + a + " needs a non-empty value";
        return false;
      }
      return true;
    };
    // `v` is written only when the number is in range. The limits passed in also keep the casts to
    // int below from losing digits.
    auto integer = [&](long long lo, long long hi, long long& v) {
      std::string text;
      if (!value(text)) return false;
      if (!ParseInteger(text, lo, hi, v)) {
        error = "option " + a + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", got '" + ShownValue(text) + "'";
        return false;
      }
      return true;
    };
    long long n = 0;
    if (a == "--help" || a == "-h") {
      // Parsing goes on, so a bad option after --help still ends in an error instead of the help
      // text.
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--mute") {
      out.mute = true;
    } else if (a == "--audio-out") {
      if (!value(out.audioOutFile)) return false;
    } else if (a == "--autoplay") {
      out.autoplay = true;
      // The player is optional: a following option is not one.
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        // Whatever follows without a leading '-' is taken as the player, so "--autoplay 5" is
        // refused here and not as an unknown option.
        std::string who = argv[++i];
        if (who != "expert" && who != "novice") {
          error = "option --autoplay: expected expert or novice, got '" + ShownValue(who) + "'";
          return false;
        }
        out.player = who;
      }
    } else if (a == "--trace-units") {
      if (!integer(1, 1000000, n)) return false;
      out.traceUnits = static_cast<int>(n);
    } else if (a == "--frames") {
      if (!integer(0, 1000000000, n)) return false;
      out.frames = n;
    } else if (a == "--levels") {
      if (!integer(1, 1000000, n)) return false;
      out.levels = static_cast<int>(n);
    } else if (a == "--seed") {
      if (!integer(0, std::numeric_limits<long long>::max(), n)) return false;
      out.seed = static_cast<uint64_t>(n);
      // Tells an explicit --seed 0 from no --seed, as the default is 0 too.
      out.seedGiven = true;
    } else if (a == "--strip-every") {
      if (!integer(1, 100000, n)) return false;
      out.stripEvery = static_cast<int>(n);
    } else if (a == "--ready-fd") {
      // 0 to 2 are the game's own streams.
      if (!integer(3, 1 << 20, n)) return false;
      out.readyFd = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!integer(1, 64, n)) return false;
      out.threads = static_cast<int>(n);
    } else if (a == "--input") {
      if (!value(out.inputFile)) return false;
    } else if (a == "--record") {
      if (!value(out.recordFile)) return false;
    } else if (a == "--trace") {
      if (!value(out.traceFile)) return false;
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
    } else if (a == "--content") {
      if (!value(out.contentDir)) return false;
    } else if (a == "--screenshot") {
      if (!value(out.screenshotFile)) return false;
    } else if (a == "--strip") {
      if (!value(out.stripFile)) return false;
    } else if (a == "--size") {
      std::string text;
      if (!value(text)) return false;
      // Splits at the first 'x': "1080x1920" gives 1080 and 1920, while in "10x20x30" the height
      // text "20x30" is refused. With no 'x', the test below stops before substr is called.
      auto x = text.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInteger(text.substr(0, x), 16, 16384, w) ||
          !ParseInteger(text.substr(x + 1), 16, 16384, h)) {
        error = "option --size: expected WIDTHxHEIGHT in pixels from 16 to 16384, got '" + ShownValue(text) + "'";
        return false;
      }
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
    } else {
      error = "unknown option '" + ShownValue(a) + "'";
      return false;
    }
  }
  // The option's range starts at 1, so a count above 0 means --levels was given.
  if (out.levels > 0 && !out.autoplay) {
    error = "option --levels goes with --autoplay";
    return false;
  }
  if (!out.audioOutFile.empty() && !out.headless) {
    error = "option --audio-out goes with --headless";
    return false;
  }
  if (!out.audioOutFile.empty() && out.mute) {
    error = "option --audio-out cannot go with --mute";
    return false;
  }
  if (out.traceUnits > 0 && out.traceFile.empty()) {
    error = "option --trace-units goes with --trace";
    return false;
  }
  // This works only while stripEvery starts at 0 or less. Starting the field at the 30 that Usage
  // names would refuse every run without --strip.
  if (out.stripEvery > 0 && out.stripFile.empty()) {
    error = "option --strip-every goes with --strip";
    return false;
  }
  return true;
}

}  // namespace volley
