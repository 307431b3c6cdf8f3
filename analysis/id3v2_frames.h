// The frame list of a tag body: the extended header is skipped and the frames are read one
// after the other, each version by its own small parser.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/id3v2_tag.h"

namespace melodrift::id3v2 {

// Appends the frames of `body` (the tag after its header, with a version 3 tag's
// unsynchronisation already undone) to `frames`, in file order. Returns false, with nothing
// appended, when the extended header is damaged (a version 3 extended header of an unusual
// size that fits is skipped by its size). A frame whose header is damaged (bad identifier, a
// size past the body) ends the list, keeping the frames before it; a frame too short for the
// bytes its flags announce is left out and the list goes on after it. Nothing outside `body`
// is read. Throws only std::bad_alloc.
bool ReadFrames(int version, bool has_extended_header, std::span<const uint8_t> body,
                TFrameIndex& frames);

}  // namespace melodrift::id3v2
