/*
 * Turns traced contours into what their saves need: counted sizes, shore line copies, the plan of
 * HT chunks, and the texts for the contour step, the state label and errors. PlanHTChunks cuts
 * each track into pieces through Pieces, copies them with Copy, and fills chunks while their size,
 * as CountPoints counts it, stays within kHTChunkLimit. WriteHTFile and WriteGPXFile report a
 * failure through the dialogs rather than to the caller.
 */
#include "app/logic/ContourOutput.h"

#include <algorithm>
#include <iterator>
#include <exception>
#include <limits>
#include <string>

#include "app/logic/Dialogs.h"
#include "formats/GPXFile.h"
#include "formats/HTConvert.h"
#include "model/GPX.h"
#include "platform/NumberText.h"
#include "platform/SafeFile.h"

// Every point counts one, and each segment and each track adds k: one track with segments of 10
// and 5 points at k = 9 gives 15 + 9 * (2 + 1) = 42.
std::int64_t CountPoints(const TGPX& document, int k) {
  std::int64_t points = 0, segments = 0;
  for (const TGPXtrk& track : document.trk)
    for (const TGPXtrkseg& segment : track) {
      points += segment.Count();
      ++segments;
    }
  return points + std::int64_t{k} * (segments + document.trk.Count());
}

// Only segments with maxdepth 0 are copied, each into a new track of its own appended to `target`.
void CopyShoreLineSegments(const TGPXtrkList& source, TGPXtrkList& target) {
  // Collected first, so that a list copied into itself takes only what it held.
  std::vector<const TGPXtrkseg*> shoreLines;
  for (const TGPXtrk& track : source)
    for (const TGPXtrkseg& segment : track)
      if (segment.maxdepth == 0) shoreLines.push_back(&segment);
  for (const TGPXtrkseg* segment : shoreLines) {
    auto copy = std::make_unique<TGPXtrkseg>();
    copy->CopyFrom(*segment);
    auto track = std::make_unique<TGPXtrk>();
    track->Add(std::move(copy));
    target.Add(std::move(track));
  }
}

namespace {

// Points First to Last of a segment, both included.
struct TPiece {
  const TGPXtrkseg* Segment;
  int First;
  int Last;
  int Count() const { return Last - First + 1; }
};

// A track's segments as the chunks take them: whole, or in pieces when too long.
std::vector<TPiece> Pieces(const TGPXtrk& track) {
  std::vector<TPiece> pieces;
  for (const TGPXtrkseg& segment : track) {
    const int count = segment.Count();
    if (count <= kHTMaxSegmentPoints) {
      pieces.push_back({&segment, 0, count - 1});
      continue;
    }
    for (int first = 0; first < count - 1; first += kHTMaxSegmentPoints - 1)
      pieces.push_back({&segment, first, std::min(count - 1, first + kHTMaxSegmentPoints - 1)});
  }
  return pieces;
}

// A piece that spans its whole segment is copied as the segment; any other piece keeps the
// segment's maxdepth and extensions but only its own points.
std::unique_ptr<TGPXtrkseg> Copy(const TPiece& piece) {
  auto copy = std::make_unique<TGPXtrkseg>();
  if (piece.First == 0 && piece.Last == piece.Segment->Count() - 1) {
    copy->CopyFrom(*piece.Segment);
    return copy;
  }
  copy->maxdepth = piece.Segment->maxdepth;
  copy->extensions = piece.Segment->extensions;
  for (int i = piece.First; i <= piece.Last; ++i) {
    auto point = std::make_unique<TGPXwpt>();
    point->CopyFrom(*piece.Segment->GetTrkPoint(i));
    copy->Add(std::move(point));
  }
  return copy;
}

}  // namespace

// Each pass of the loop fills one chunk from the next piece (t, s) on. A track cut by a full chunk
// is continued in the next chunk, so it appears in both as separate tracks.
std::vector<THTChunk> PlanHTChunks(const TGPX& contours) {
  std::vector<std::vector<TPiece>> tracks;
  for (const TGPXtrk& track : contours.trk) tracks.push_back(Pieces(track));

  std::vector<THTChunk> chunks;
  std::size_t t = 0, s = 0;  // the next piece to hand out
  while (true) {
    THTChunk chunk;
    chunk.Data = std::make_unique<TGPX>();
    bool full = false;
    // The chunk's counted size so far, the open track's overhead included, so
    // that closing a track can never take the chunk over the limit.
    std::int64_t n = 0;
    std::size_t ti = t, si = s;
    for (; ti < tracks.size(); ++ti) {
      // si is reset so that the next chunk starts this track from its first piece.
      if (n + kHTOverhead > kHTChunkLimit) {  // not even an empty track fits: it opens the next chunk
        full = true;
        si = 0;
        break;
      }
      n += kHTOverhead;
      auto track = std::make_unique<TGPXtrk>();
      // Only the first track of a chunk resumes at the saved piece; every later one starts at its
      // first.
      for (si = ti == t ? s : 0; si < tracks[ti].size(); ++si) {
        const TPiece& piece = tracks[ti][si];
        if (n + kHTOverhead + piece.Count() > kHTChunkLimit) {
          full = true;  // this piece opens the next chunk
          break;
        }
        track->Add(Copy(piece));
        n += kHTOverhead + piece.Count();
      }
      chunk.Data->trk.Add(std::move(track));  // also when empty
      if (full) break;
    }
    t = ti;
    s = si;
    chunk.ToWrite = n;
    chunk.Counted = CountPoints(*chunk.Data, kHTOverhead);
    chunks.push_back(std::move(chunk));
    // The plan always holds at least one chunk, even when there are no tracks.
    if (!full) return chunks;
  }
}

// Zero-padded to three digits: 7 gives "007", 12 gives "012", 1000 stays "1000"; negative numbers
// are not padded.
std::string ChunkNumber(int chunk) {
  std::string digits = numtext::FormatInt(chunk);
  if (chunk >= 0 && digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

// Spaces and tabs around the number are ignored: " 50 " gives 50; "0", a value above int's range,
// or text ParseInt rejects gives nothing.
std::optional<int> ParseIsoStep(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const auto value = numtext::ParseInt(text);
  if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*value);
}

std::string IsoStepError(std::string_view text) {
  return "Contour step \"" + std::string(text) + "\" is not valid: a whole number of centimetres of at least 1 is "
                                                 "expected";
}

// Tracks whose segments are all empty do not count.
bool HasTrackPoints(const TGPX& document) {
  for (const TGPXtrk& track : document.trk)
    for (const TGPXtrkseg& segment : track)
      if (segment.Count() > 0) return true;
  return false;
}

std::string HTWrittenState(std::size_t written, std::size_t files) {
  if (files > 0 && written == files) return "done";
  if (written == 0) return "Not written";
  return numtext::FormatInt(static_cast<std::int64_t>(written)) + " of " +
         numtext::FormatInt(static_cast<std::int64_t>(files)) + " files written";
}

// The levels 0, step, 2 step, ... up to the maximum depth + 1: a depth of 999 with a step of 100
// gives 1000 / 100 + 1 = 11.
std::int64_t ContourLevelCount(std::int32_t maxDepth, int step) {
  return (static_cast<std::int64_t>(maxDepth) + 1) / step + 1;
}

// A step above (maxDepth + 1) / kMaxContourLevels, which keeps ContourLevelCount at or below
// kMaxContourLevels.
std::int64_t SmallestContourStep(std::int32_t maxDepth) {
  return (static_cast<std::int64_t>(maxDepth) + 1) / kMaxContourLevels + 1;
}

// An empty text means the step is accepted.
std::string TooManyLevelsError(std::int32_t maxDepth, int step) {
  const std::int64_t levels = ContourLevelCount(maxDepth, step);
  if (levels <= kMaxContourLevels) return {};
  return "A contour step of " + numtext::FormatInt(step) + " cm gives " + numtext::FormatInt(levels) +
         " levels down to the maximum depth of " + numtext::FormatInt(maxDepth) + " cm; \"ISO Map\" traces at most " +
         numtext::FormatInt(kMaxContourLevels) + ". Please enter a step of at least " +
         numtext::FormatInt(SmallestContourStep(maxDepth)) + " cm.";
}

std::string HTUploadInstructions() {
  constexpr const char* kLines[] = {
      "To upload the generated files to your Humminbird, you have to",
      "copy them into a folder \"matrix\" on a SD-Card.",
      "The generated files should be named 000.ht, 001.ht and so on.",
      "",
      "Enter the SD-card in your Humminbird and upload the files, when asked for.",
      "To colorize them by depth, you have to set the track style to \"color by depth\".",
  };
  // The lines are joined with CR LF, and the empty entry leaves a blank line between them.
  std::string text = kLines[0];
  for (std::size_t i = 1; i < std::size(kLines); ++i) text.append("\r\n").append(kLines[i]);
  return text;
}

std::string HTTrackName(std::string_view answer) {
  // Twenty characters, not bytes: a UTF-8 sequence is never cut in two.
  int characters = 0;
  std::size_t end = 0;
  for (; end < answer.size(); ++end) {
    const bool starts = (static_cast<unsigned char>(answer[end]) & 0xC0) != 0x80;
    // A byte not of the form 10xxxxxx starts a character; the loop stops at the 21st start, so the
    // name ends just before it.
    if (starts && ++characters > 20) break;
  }
  return std::string(answer.substr(0, end));
}

// True only when the converter reports success; its reason or the exception's text follows the
// heading on a new line.
bool WriteHTFile(TDialogs& dialogs, TGPX& data, const std::string& trackName, const std::string& path) {
  // The converter's refusal is shown with the command's own message.
  std::string reason;
  try {
    THTConvert writer(&data, trackName, path);
    if (writer.ConvertToHT(&reason)) return true;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  dialogs.ShowError("Error while writing HT file" + (reason.empty() ? "" : "\r\n" + reason));
  return false;
}

void WriteGPXFile(TDialogs& dialogs, TGPX& data, const std::string& path) {
  TGPXFile file;
  file.GPXd = &data;
  // Only EFileError is caught and shown; any other exception reaches the caller.
  try {
    file.ExportGPX(path);
  } catch (const EFileError& e) {
    dialogs.ShowError(e.what());
  }
}
