#include "formats/GPXFileSegments.h"

#include <iterator>

#include "formats/ReadResult.h"
#include "lib/verAziruzi/XpDOMNodeList.h"
#include "platform/NumberText.h"

void TGPXSegmentSource::Loaded(TXpElement* segment) {
  if (!fStreaming) return;
  const std::size_t logBefore = fLog.size();
  const int countBefore = fReader.TrackPoints();
  const std::size_t runsBefore = fNextRun;
  try {
    TStreamed streamed{segment, Build(segment), {}};
    streamed.log.assign(std::make_move_iterator(fLog.begin() + static_cast<std::ptrdiff_t>(logBefore)),
                        std::make_move_iterator(fLog.end()));
    fStreamed.push_back(std::move(streamed));
  } catch (const EGPXReadError&) {
    // Read again by the walk, which reports it in its turn.
    fReader.TrackPoints() = countBefore;
    fNextRun = runsBefore;
    fStreaming = false;
  }
  fLog.resize(logBefore);
  if (fStreaming) {
    segment->RemoveAll();
    fReader.Forget();
  }
}

TGPXSegmentSource::TSegment TGPXSegmentSource::Take(const TXpNode* node) {
  // The segment asked for is almost always the first one waiting.
  for (std::size_t i = fStreamedTaken; i < fStreamed.size(); ++i) {
    TStreamed& streamed = fStreamed[i];
    if (streamed.node != node) continue;
    if (i == fStreamedTaken) ++fStreamedTaken;
    for (std::string& line : streamed.log) fLog.push_back(std::move(line));
    return std::move(streamed.read);
  }
  TSegment read = Build(node);
  // The tree is this reader's own: a segment read gives its memory to the
  // points of the next.
  const_cast<TXpNode*>(node)->RemoveAll();
  fReader.Forget();
  return read;
}

TGPXSegmentSource::TSegment TGPXSegmentSource::Build(const TXpNode* node) {
  TSegment read;
  read.Segment = std::make_unique<TGPXtrkseg>();
  read.Segment->extensions = fReader.Extensions(node);
  // The points in document order: runs of the scan and points read here. A
  // run is taken from the scan only once the segment reads whole, as a point
  // without a position sends it to be read again.
  struct TPart {
    std::size_t run;
    std::unique_ptr<TGPXtrkseg> walked;
  };
  std::vector<TPart> parts;
  std::size_t nextRun = fNextRun;
  for (const TXpNode* child : node->ChildNodes()->Nodes()) {
    if (const TGPXSegmentScan::TRun* run = RunAt(child, nextRun)) {
      fReader.TrackPoints() += static_cast<int>(run->Points.size());
      read.Depth.Append(run->Depth);
      parts.push_back({nextRun++, nullptr});
      continue;
    }
    if (!XpSameAsciiText(fReader.Local(child), u"trkpt")) continue;
    if (parts.empty() || parts.back().run != kNoRun) parts.push_back({kNoRun, std::make_unique<TGPXtrkseg>()});
    fReader.ReadPoint(child, *parts.back().walked, read.Depth);
  }
  TGPXtrkseg& segment = *read.Segment;
  for (TPart& part : parts) {
    if (part.run == kNoRun) {
      for (auto& point : part.walked->Clear()) segment.Add(std::move(point));
    } else {
      const std::unique_ptr<TGPXSegmentScan::TRun> run = fScan->Take(part.run);
      for (auto& point : run->Points) segment.Add(std::move(point));
    }
    segment.filled = true;
  }
  fNextRun = nextRun;
  return read;
}

const TGPXSegmentScan::TRun* TGPXSegmentSource::RunAt(const TXpNode* child, std::size_t index) const {
  static const WideString kMarker = XpUtf8ToWide(TGPXSegmentScan::kMarker);
  if (!fScan || child->NodeType() != PROCESSING_INSTRUCTION_NODE || child->NodeName() != kMarker) return nullptr;
  const std::optional<std::int64_t> given = numtext::ParseInt(XpWideToUtf8(child->NodeValue()));
  if (!given || *given != static_cast<std::int64_t>(index)) return nullptr;
  return fScan->Run(index);
}
