// Writes the interface cue sounds and the onboarding intro's two sounds as WAV files (44.1 kHz, mono, 16-bit) into
// the folder given as the only argument. Run at build time; the program embeds
// the results as resources. Everything is synthesised here, so the output is
// the same on every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

using Samples = std::vector<double>;

Samples silence(double seconds) { return Samples(size_t(seconds * kRate), 0.0); }

// A struck bell: a fundamental with a few inharmonic partials, decaying.
void bell(Samples& out, double at, double freq, double amp, double decay) {
  const double partials[][3] = {{1.0, 1.0, 1.0}, {2.76, 0.35, 1.8}, {5.4, 0.12, 3.0}, {0.5, 0.15, 0.7}};
  const size_t start = size_t(at * kRate);
  for (size_t i = start; i < out.size(); ++i) {
    const double t = double(i - start) / kRate;
    const double attack = std::min(1.0, t / 0.003);
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::sin(2 * kPi * freq * p[0] * t) * std::exp(-t * decay * p[2]);
    out[i] += amp * attack * v;
  }
}

// A drop of water: a sine whose pitch falls fast, with a quick decay.
void drop(Samples& out, double at, double from, double to, double amp) {
  const size_t start = size_t(at * kRate);
  double phase = 0;
  for (size_t i = start; i < out.size(); ++i) {
    const double t = double(i - start) / kRate;
    const double freq = to + (from - to) * std::exp(-t / 0.025);
    phase += 2 * kPi * freq / kRate;
    const double attack = std::min(1.0, t / 0.002);
    out[i] += amp * attack * std::sin(phase) * std::exp(-t * 18);
  }
}

// Breath-like noise: filtered noise swelling in and out, with a faint falling tone.
void breath(Samples& out, double length, double amp) {
  std::uint32_t x = 0x2545F491u;
  double low = 0, lower = 0, phase = 0;
  const size_t n = std::min(out.size(), size_t(length * kRate));
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const double white = double(x) / 4294967295.0 * 2 - 1;
    low += 0.18 * (white - low);     // soften the top
    lower += 0.02 * (low - lower);   // and take away the rumble
    const double band = low - lower;
    const double env = std::pow(std::sin(kPi * t / length), 2);
    const double freq = 520 * std::exp(-t * 1.6);
    phase += 2 * kPi * freq / kRate;
    out[i] += amp * env * (band * 1.6 + 0.12 * std::sin(phase));
  }
}

void normalise(Samples& s, double peak) {
  double most = 0;
  for (double v : s) most = std::max(most, std::abs(v));
  if (most <= 0) return;
  const double scale = peak / most;
  // A short fade at the end so the file never stops on a click.
  const size_t tail = std::min(s.size(), size_t(0.02 * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    double g = scale;
    if (i >= s.size() - tail) g *= double(s.size() - i) / double(tail);
    s[i] *= g;
  }
}

void put16(std::ofstream& f, std::uint16_t v) {
  const char b[2] = {char(v & 0xff), char(v >> 8)};
  f.write(b, 2);
}
void put32(std::ofstream& f, std::uint32_t v) {
  put16(f, std::uint16_t(v & 0xffff));
  put16(f, std::uint16_t(v >> 16));
}

bool writeWav(const std::string& path, const Samples& s) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  const std::uint32_t bytes = std::uint32_t(s.size() * 2);
  f.write("RIFF", 4);
  put32(f, 36 + bytes);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 1);  // PCM
  put16(f, 1);  // mono
  put32(f, kRate);
  put32(f, kRate * 2);
  put16(f, 2);
  put16(f, 16);
  f.write("data", 4);
  put32(f, bytes);
  for (double v : s) put16(f, std::uint16_t(std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  Samples sparkle = silence(0.7);  // a session starts or resumes: three rising bells
  bell(sparkle, 0.00, 1318.5, 0.8, 9);
  bell(sparkle, 0.07, 1661.2, 0.7, 9);
  bell(sparkle, 0.14, 1975.5, 0.7, 7);
  normalise(sparkle, 0.5);

  Samples arrival = silence(1.6);  // a session completes: a warm chord settling down
  bell(arrival, 0.00, 523.25, 0.9, 3.2);
  bell(arrival, 0.12, 659.25, 0.6, 3.0);
  bell(arrival, 0.24, 783.99, 0.6, 2.8);
  bell(arrival, 0.36, 1046.5, 0.35, 2.6);
  normalise(arrival, 0.55);

  Samples whisper = silence(0.6);  // the user ends a session: a soft breath
  breath(whisper, 0.6, 1.0);
  normalise(whisper, 0.35);

  Samples droplet = silence(0.35);  // a pause: one drop
  drop(droplet, 0.0, 1500, 520, 1.0);
  drop(droplet, 0.09, 1900, 760, 0.25);
  normalise(droplet, 0.5);

  // The onboarding intro: a long, open chord the player swells in and fades
  // out, and a single light click.
  Samples chime = silence(9.6);
  bell(chime, 0.00, 392.00, 0.9, 0.35);
  bell(chime, 0.05, 587.33, 0.6, 0.32);
  bell(chime, 0.10, 783.99, 0.45, 0.3);
  bell(chime, 0.15, 987.77, 0.25, 0.28);
  normalise(chime, 0.5);

  Samples click = silence(0.12);
  bell(click, 0.0, 2637.0, 1.0, 60);
  normalise(click, 0.45);

  const std::pair<const char*, const Samples*> files[] = {{"session_sparkle.wav", &sparkle},
                                                          {"session_arrival.wav", &arrival},
                                                          {"session_whisper.wav", &whisper},
                                                          {"session_droplet.wav", &droplet},
                                                          {"onboarding_startup_chime.wav", &chime},
                                                          {"onboarding_intro_click.wav", &click}};
  for (const auto& [name, samples] : files) {
    if (!writeWav(dir + "/" + name, *samples)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
