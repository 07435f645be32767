#pragma once

// The one source of a track segment for the walk of a gpx root.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/GPXFilePoint.h"
#include "formats/GPXFileScan.h"
#include "lib/verAziruzi/XpDOMElement.h"
#include "model/GPX.h"

// A segment is built from its node once: while the object model loads the
// file (streamed, so that a survey never holds its whole tree), or when the
// walk reaches it (walked), when a load could not stream it. Either way a
// run of points that the scan read stands in it where its marker stands in
// the outline (scanned).
class TGPXSegmentSource {
public:
  // What a segment's own children take from the walk.
  class TReader {
  public:
    virtual ~TReader() = default;
    // The local name of a GPX element, empty for any other node.
    virtual std::u16string_view Local(const TXpNode* node) = 0;
    // Reads one point into the segment; throws EGPXReadError for a point
    // without a position.
    virtual void ReadPoint(const TXpNode* point, TGPXtrkseg& segment, gpxpoint::TSegmentDepth& depth) = 0;
    // The track points the walk has counted, to number them in its reports.
    virtual int& TrackPoints() = 0;
    virtual std::string Extensions(const TXpNode* node) = 0;
    // Nodes were freed.
    virtual void Forget() = 0;
  };

  struct TSegment {
    std::unique_ptr<TGPXtrkseg> Segment;
    gpxpoint::TSegmentDepth Depth;
  };

  TGPXSegmentSource(TReader& reader, std::vector<std::string>& log) : fReader(reader), fLog(log) {}

  // The runs a scan read, for an outline the object model loads.
  void UseScan(TGPXSegmentScan& scan) { fScan = &scan; }

  // Told of a track segment of the gpx root once the load built it: reads it
  // and empties it. An error waits for the walk to reach it, so the first bad
  // point in document order is the one reported; the segment's log lines
  // wait too, to keep their place in the log.
  void Loaded(TXpElement* segment);
  // The segment of that node, streamed or read now.
  TSegment Take(const TXpNode* node);

private:
  TSegment Build(const TXpNode* node);
  static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
  // The run of that index when a child of a segment is its marker; null for
  // any other node.
  const TGPXSegmentScan::TRun* RunAt(const TXpNode* child, std::size_t index) const;

  struct TStreamed {
    const TXpNode* node;
    TSegment read;
    std::vector<std::string> log;
  };

  TReader& fReader;
  std::vector<std::string>& fLog;
  TGPXSegmentScan* fScan = nullptr;
  std::size_t fNextRun = 0;
  bool fStreaming = true;
  std::vector<TStreamed> fStreamed;
  std::size_t fStreamedTaken = 0;
};
