/*
 * Reads one MP3 file whole, decodes it in memory and feeds the WAV bytes straight into a spectrum
 * stream, returning its features and seconds; a file that cannot be opened is reported through
 * open_error rather than by throwing.
 */
#include "analysis/mp3_measure.h"

#include <fcntl.h>

#include <exception>
#include <vector>

#include "analysis/mp3_to_wav.h"
#include "analysis/wav_stream_spectrum.h"
#include "base/posix_file.h"

namespace melodrift {

Mp3Measurement MeasureMp3File(const std::string& path, const std::atomic<bool>* stop) {
  Mp3Measurement result;
  int error = 0;
  const UniqueFd file = OpenFile(path, O_RDONLY, error);
  if (!file) {
    // An open that sets no errno still counts as failed, so open_error is never 0 here.
    result.open_error = error != 0 ? error : EIO;
    return result;
  }
  WavStreamSpectrum stream;
  // As the converter: a file that cannot be read whole gives an empty WAV file.
  const int64_t size = FileBytes(file.get());
  if (size >= 0) {
    std::vector<unsigned char> mp3(static_cast<size_t>(size));
    if (ReadAt(file.get(), 0, mp3.data(), mp3.size()) == size) {
      Mp3WavSink sink;
      std::exception_ptr failure;
      sink.write = [&stream, &failure](const void* data, size_t n) {
        try {
          stream.Add(data, n);
          return true;
        } catch (...) {
          failure = std::current_exception();  // must not unwind through libmad
          return false;
        }
      };
      sink.stop = stop;
      DecodeMp3ToWav(mp3, sink);
      // A measuring exception caught in the sink is rethrown only after libmad has returned.
      if (failure) std::rethrow_exception(failure);
    }
  }
  // Also runs when reading or decoding failed, so such a file is measured as empty.
  const WavMeasurement measured = stream.Finish();
  result.features = FinishSpectrum(measured.TrackSpectrum, measured.FrameCount);
  result.seconds = measured.TrackSeconds;
  return result;
}

}  // namespace melodrift
