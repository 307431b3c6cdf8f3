// libmad's output as 16-bit samples: the frame size and the one conversion that the import
// and the player share, so both hear the same samples.
#pragma once

#include <cstdint>

namespace melodrift {

// Samples per channel in an MPEG-1 Layer III frame, the most of any layer.
inline constexpr int kSamplesPerMpegFrame = 1152;

// libmad's sample (28 fraction bits) as 16 bits: clipped to [-2^28, 2^28 - 1], then shifted
// right by 13 (rounding towards minus infinity, no dither).
constexpr int16_t MadSampleToInt16(int32_t sample) {
  constexpr int32_t kMin = -(1 << 28);
  constexpr int32_t kMax = (1 << 28) - 1;
  if (sample < kMin) sample = kMin;
  if (sample > kMax) sample = kMax;
  return static_cast<int16_t>(sample >> 13);
}

}  // namespace melodrift
