// The frequency graph's picture as a PNG file (8-bit RGB, no interlace), written with zlib, so
// that the command line needs no display and no image library beyond it.
#pragma once

#include <stdexcept>
#include <string>

#include "viz/frequency_graph.h"

namespace melodrift {

class GraphFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates or replaces `path`. Throws GraphFileError ("<path>: <reason>") when the file cannot
// be created or written.
void WriteGraphPng(const GraphPicture& picture, const std::string& path);

}  // namespace melodrift
