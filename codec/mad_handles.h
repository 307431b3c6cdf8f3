// libmad's decoding structures with their init and finish calls tied to a scope.
#pragma once

#include <mad.h>

namespace melodrift {

template <typename Struct, void (*Init)(Struct*), void (*Finish)(Struct*)>
class MadHandle {
 public:
  MadHandle() { Init(&value_); }
  ~MadHandle() { Finish(&value_); }
  MadHandle(const MadHandle&) = delete;
  MadHandle& operator=(const MadHandle&) = delete;
  Struct* get() { return &value_; }

 private:
  Struct value_;
};

// mad_synth_finish is a macro that does nothing.
inline void FinishMadSynth(mad_synth*) {}

using MadStream = MadHandle<mad_stream, mad_stream_init, mad_stream_finish>;
using MadFrame = MadHandle<mad_frame, mad_frame_init, mad_frame_finish>;
using MadSynth = MadHandle<mad_synth, mad_synth_init, FinishMadSynth>;

}  // namespace melodrift
