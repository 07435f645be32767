#pragma once

// The quick way through a survey: the runs of plain points in the track
// segments of a GPX document are read straight from its bytes by the run
// splicer (formats/GPXFileScanEngine.h), and only the rest of the document
// (its outline) goes through the object model. This is the GPX grammar the
// splicer follows.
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
// unprefixed name is GPX's, in any letter case), for a point
// (formats/GPXFilePoint.h) and for our depth.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/GPXFilePoint.h"
#include "formats/GPXFileScanEngine.h"
#include "model/GPX.h"

// The GPX grammar of the splicer: segments hold runs of points.
class TGPXGrammar : public TRunGrammar {
public:
  bool IsRoot(std::string_view name) const override;
  TRole RoleOf(const TElement& element) const override;
  bool ItemStartsAt(std::string_view bytes) const override;
  std::size_t FindItemStart(std::string_view bytes, std::size_t from, std::size_t until) const override;
  bool IsBreak(TXpPlainReader& r, std::string_view holder) const override;
  std::unique_ptr<TRunItems> NewItems() const override;
};

class TGPXSegmentScan {
public:
  static constexpr std::string_view kMarker = TRunSplicer::kMarker;

  // One run of plain points of a segment.
  class TRun : public TRunItems {
  public:
    TRun();
    ~TRun() override;
    bool ReadItem(TXpPlainReader& r) override;
    bool Empty() const override { return Points.empty(); }

    std::vector<std::unique_ptr<TGPXwpt>> Points;
    gpxpoint::TSegmentDepth Depth;

  private:
    class TPointReader;
    std::unique_ptr<TPointReader> fReader;
  };

  TGPXSegmentScan() : fSplicer(fGrammar) {}

  // Starts the scan of a document, reading it up to its root's start tag:
  // true when it is one to scan (its bytes read ASCII as ASCII, no document
  // type, an unprefixed gpx root), and the object model is then to load the
  // Outline(). `source` must outlive the scan.
  bool Start(const TByteSource& source) { return fSplicer.Start(source); }

  // The runs cut into the outline so far.
  std::size_t RunCount() const { return fSplicer.RunCount(); }
  // The run of that index, once; null for any other index or a second time.
  std::unique_ptr<TRun> Take(std::size_t index);
  const TRun* Run(std::size_t index) const { return static_cast<const TRun*>(fSplicer.Run(index)); }

  // The outline as a stream for the object model, once: reading it drives
  // the scan. It ends where the document ends.
  std::unique_ptr<TXpStream> Outline() { return fSplicer.Outline(); }
  // Whether a fault in the outline read so far stands at the line and column
  // it has in the document.
  bool PositionsKept() const { return fSplicer.PositionsKept(); }
  // Turns the line and column of a fault in the outline into the document's;
  // false when it cannot tell.
  bool PlaceInDocument(int& line, int& column) const { return fSplicer.PlaceInDocument(line, column); }
  TRunSplicer::TGuesses Guesses() const { return fSplicer.Guesses(); }

private:
  TGPXGrammar fGrammar;
  TRunSplicer fSplicer;
};
