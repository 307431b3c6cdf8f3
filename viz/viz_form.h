// The frequency graph window (TVizForm, "Frequency Graph"): the graph area with its frequency
// marks and the track's artist and song below. It keeps the picture it was given, so covering
// and uncovering the window does not lose it. No logic of its own.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "viz/frequency_graph.h"

class QLabel;

namespace melodrift {

// The picture as an image of kGraphWidth x kGraphHeight pixels.
QImage GraphImage(const GraphPicture& picture);

class TVizForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVizForm(QWidget* parent = nullptr);

  // Shows the graph of a track, centred over the parent window (or the screen).
  void ShowGraph(const TrackGraph& graph);

  QLabel* PaintBox1 = nullptr;  // the graph area
  QLabel* Label1 = nullptr;     // artist
  QLabel* Label2 = nullptr;     // song
};

}  // namespace melodrift
