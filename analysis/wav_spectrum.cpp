/*
 * Measures a WAV file's spectrum block by block. Each block's left and right samples go through
 * their own transform, the magnitudes of the first kFeatureColumns bins are averaged across the
 * two channels and added to per-bin sums, and FinishSpectrum divides those sums by the block
 * count. MeasureWavBytes and MeasureWavFile walk the same offsets, from kFirstBlockOffset in
 * kBlockStepBytes steps, for as long as BlockIsMeasured admits them.
 */
#include "analysis/wav_spectrum.h"

#include <fcntl.h>

#include <vector>

#include "base/posix_file.h"
#include "base/rounding.h"

namespace melodrift {

namespace {

constexpr int kFFTPower = 10;
constexpr int kPairsPerBlock = 1024;

}  // namespace

int32_t TrackSecondsOf(int64_t file_bytes) {
  // Example: 17,600,044 bytes / 4 / 44000 = 100.0002, which rounds to 100 and gives 99; zero bytes
  // gives -1.
  return static_cast<int32_t>(RoundToInt64(static_cast<double>(file_bytes) / 4 / 44000)) - 1;
}

WavSpectrum::WavSpectrum() {
  FFTLeft.SetPower(kFFTPower);
  FFTRight.SetPower(kFFTPower);
  Clear();
}

void WavSpectrum::Clear() {
  TrackSpectrum_.fill(0);
  FrameCount_ = 0;
  FFTLeft.ClearBuffers();
  FFTRight.ClearBuffers();
}

void WavSpectrum::AddBlock(const uint8_t* block) {
  float* const left = FFTLeft.InRe().data();
  float* const right = FFTRight.InRe().data();
  for (int i = 0; i < kPairsPerBlock; ++i) {
    // Each pair is 4 bytes: the left low and high byte, then the right low and high byte.
    const uint8_t* pair = block + 4 * i;
    left[i] = static_cast<float>(pair[0] | (pair[1] << 8));
    right[i] = static_cast<float>(pair[2] | (pair[3] << 8));
  }
  FFTLeft.ForwardTransform();
  FFTLeft.ToMagnitudes();
  FFTRight.ForwardTransform();
  FFTRight.ToMagnitudes();
  const float* const left_bins = FFTLeft.OutRe().data();
  const float* const right_bins = FFTRight.OutRe().data();
  for (int k = 0; k < kFeatureColumns; ++k) {
    TrackSpectrum_[k] += (static_cast<double>(left_bins[k]) + right_bins[k]) / 2;
  }
  ++FrameCount_;
}

FeatureValues FinishSpectrum(const TrackSpectrumValues& sums, int32_t frame_count) {
  FeatureValues values{};
  if (frame_count < 1) return values;
  // Halves go to even: a sum of 25 over 10 blocks is 2.5, stored as 2.
  for (int k = 0; k < kFeatureColumns; ++k) values[k] = RoundHalfEven(sums[k] / frame_count);
  return values;
}

WavMeasurement MeasureWavBytes(std::span<const uint8_t> wav) {
  WavMeasurement result;
  const auto size = static_cast<int64_t>(wav.size());
  WavSpectrum spectrum;
  for (int64_t p = kFirstBlockOffset; BlockIsMeasured(p, size); p += kBlockStepBytes) {
    spectrum.AddBlock(wav.data() + p);
  }
  result.TrackSpectrum = spectrum.TrackSpectrum();
  result.FrameCount = spectrum.FrameCount();
  result.TrackSeconds = TrackSecondsOf(size);
  return result;
}

WavMeasurement MeasureWavFile(const std::string& path) {
  WavMeasurement result;
  int error = 0;
  UniqueFd fd = OpenFile(path, O_RDONLY, error);
  const int64_t size = fd ? FileBytes(fd.get()) : -1;
  // A file that cannot be opened or sized, or is empty, measures no blocks: FrameCount 0 and
  // TrackSeconds -1. A short read below gives the same.
  if (size <= 0) {
    result.TrackSeconds = TrackSecondsOf(0);
    return result;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (ReadAt(fd.get(), 0, bytes.data(), bytes.size()) != size) {
    result.TrackSeconds = TrackSecondsOf(0);
    return result;
  }
  return MeasureWavBytes(bytes);
}

}  // namespace melodrift
