#pragma once

// The quick way through a survey: the runs of plain points in the track
// segments of a GPX document are read straight from its bytes, and only the
// rest of the document (its outline) goes through the object model.
//
// A run is plain when its segment stands right below a trk below an
// unprefixed gpx root, with no attribute of its own and no blanks kept above
// it, and each of its points is plain: lat and lon only, the simple GPX fields
// (no link) of plain text, and extensions of plain elements and text, as the
// XML library's plain-document scanner (lib/verAziruzi/XpPlainScan.h) takes
// them; a position within range and a valid time. The scan depends on the
// library's rules for where markup ends, the blank rule of character data,
// the units the writer writes as they stand and its empty-element form, the
// encodings that read ASCII as ASCII, and the line ends the parser counts;
// and on the reader's rules for GPX elements under an unprefixed root (every
// unprefixed name is GPX's), for a point (formats/GPXFilePoint.h) and for
// our depth.
//
// The scan reads the document in pieces, and only as far as the object
// model has read the outline: a fault the model finds before a run ends the
// scan there, so a broken document costs no more than the model's own read.
// A lexer follows the markup outside the runs, and the runs are read a piece
// at a time, on several threads for a big document, each piece guessed to
// start at a point and kept only when the pieces before it end right there.
// At the first thing the lexer does not follow, and once it has followed
// more of the tracks without a plain run than a MiB and than all runs so
// far, the rest of the document is left as it stands. In the outline each
// run becomes a processing instruction that names it, followed by the run's
// line ends and, where short, blanks for its last line: the object model
// then reports a fault after a run at the file's own line and column.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/GPXFilePoint.h"
#include "lib/verAziruzi/XpBase.h"
#include "model/GPX.h"

// Where the scan reads a document's bytes: a file, read where asked, or bytes
// held in memory. Read may be called on several threads at once.
class TGPXByteSource {
public:
  virtual ~TGPXByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to `size` bytes from `offset`; fewer at the end.
  virtual std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const = 0;
  // The document in place, when it is held in memory; empty otherwise.
  virtual std::string_view InPlace() const { return {}; }
};

// Bytes held in memory, as a source.
class TGPXMemoryBytes : public TGPXByteSource {
public:
  explicit TGPXMemoryBytes(std::string_view bytes) : fBytes(bytes) {}
  std::uint64_t Size() const override { return fBytes.size(); }
  std::size_t Read(std::uint64_t offset, char* to, std::size_t size) const override;
  std::string_view InPlace() const override { return fBytes; }

private:
  std::string_view fBytes;
};

class TGPXSegmentScan {
public:
  // The target of the processing instruction that stands for a run in the
  // outline; its data is the run's index. The scan stops at one the document
  // holds itself, so that it stands after every run.
  static constexpr std::string_view kMarker = "scanned-run";

  // One run of plain points of a segment.
  struct TRun {
    std::vector<std::unique_ptr<TGPXwpt>> Points;
    gpxpoint::TSegmentDepth Depth;
  };

  TGPXSegmentScan();
  ~TGPXSegmentScan();
  TGPXSegmentScan(const TGPXSegmentScan&) = delete;
  TGPXSegmentScan& operator=(const TGPXSegmentScan&) = delete;

  // Starts the scan of a document, reading it up to its root's start tag:
  // true when it is one to scan (its bytes read ASCII as ASCII, no document
  // type, an unprefixed gpx root), and the object model is then to load the
  // Outline(). `source` must outlive the scan.
  bool Start(const TGPXByteSource& source);

  // The runs cut into the outline so far.
  std::size_t RunCount() const { return fRuns.size(); }
  // The run of that index, once; null for any other index or a second time.
  std::unique_ptr<TRun> Take(std::size_t index);
  const TRun* Run(std::size_t index) const { return index < fRuns.size() ? fRuns[index].get() : nullptr; }

  // The outline as a stream for the object model, once: reading it drives
  // the scan. It ends where the document ends.
  std::unique_ptr<TXpStream> Outline();
  // Whether a fault in the outline read so far stands at the line and column
  // it has in the document; a run too long on one line to be padded leaves
  // the columns after it on that line shifted.
  bool PositionsKept() const { return fPositionsKept; }

private:
  struct TPart;
  class TOutlineStream;
  class TDriver;

  const TGPXByteSource* fSource = nullptr;
  std::vector<TPart> fParts;
  std::vector<std::unique_ptr<TRun>> fRuns;
  bool fPositionsKept = true;
  std::unique_ptr<TDriver> fDriver;
};
