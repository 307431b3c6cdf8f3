// One MP3 file decoded and measured in memory, without a temporary WAV file: the file is read
// whole, decoded by DecodeMp3ToWav (the converter's own decoding) and its WAV bytes measured
// as they are made (WavStreamSpectrum). The features and seconds equal those of the converter
// and TrackAnalyser for the same file. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "library/feature_vector.h"

namespace melodrift {

struct Mp3Measurement {
  int open_error = 0;  // errno when the file could not be opened; then nothing was measured
  FeatureValues features{};
  int32_t seconds = -1;
};

// `stop` (may be null) ends the decoding at its next frame; the result is then incomplete.
// Throws what the measuring throws (out of memory), never from inside libmad.
Mp3Measurement MeasureMp3File(const std::string& path, const std::atomic<bool>* stop);

}  // namespace melodrift
