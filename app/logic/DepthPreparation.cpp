/*
 * Implements the shared depth operations on track points: finding the largest depth, setting,
 * shifting and stamping depths, dropping zero readings, finding readings deeper than any water,
 * and asking the user for a number of centimetres. The largest-depth functions pass each reading
 * through TruncatedDepth, so a NaN or huge stored value cannot overflow 32 bits. AskCentimetres
 * loops on an input box until the answer parses and fits the bound.
 */
#include "app/logic/DepthPreparation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/logic/Dialogs.h"
#include "model/GPX.h"
#include "platform/NumberText.h"

namespace {
// NaN gives 0, values beyond the 32-bit range give its ends, and the rest lose their fraction:
// 250.9 gives 250, -12.7 gives -12.
std::int32_t TruncatedDepth(double depth) {
  // Truncation toward zero, kept inside 32 bits (a corrupt file may hold anything).
  if (std::isnan(depth)) return 0;
  const double t = std::trunc(depth);
  // The range is checked in double before the cast, because casting a double outside the int32
  // range is undefined behaviour.
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}
}  // namespace

std::int32_t GetTrackSegMaxDepth(const TGPXtrkseg& seg) {
  std::int32_t result = 0;
  for (const TPoint4D2& p : seg)
    if (const std::int32_t d = TruncatedDepth(p.HBdepth); d > result) result = d;
  return result;
}

std::int32_t GetMaxDepth(const TGPX& doc) {
  std::int32_t result = 0;
  for (const TGPXtrk& trk : doc.trk)
    for (const TGPXtrkseg& seg : trk)
      if (const std::int32_t d = GetTrackSegMaxDepth(seg); d > result) result = d;
  return result;
}

void SetTrackSegDepth(TGPXtrkseg& seg, std::int32_t depth) {
  for (TPoint4D2& p : seg) p.HBdepth = depth;
}

void SetDepth(TGPX& doc, std::int32_t depth) {
  for (TGPXtrk& trk : doc.trk)
    for (TGPXtrkseg& seg : trk) SetTrackSegDepth(seg, depth);
}

void AddTrackSegDepth(TGPXtrkseg& seg, std::int32_t offset) {
  for (TPoint4D2& p : seg) p.HBdepth = p.HBdepth + offset;
}

void AddDepth(TGPX& doc, std::int32_t offset) {
  for (TGPXtrk& trk : doc.trk)
    for (TGPXtrkseg& seg : trk) AddTrackSegDepth(seg, offset);
}

void RemoveTrackSegZeroDepth(TGPXtrkseg& seg) {
  // The index only advances when the point stays, since deleting at i moves the next point to i:
  // depths 0, 0, 5 delete index 0 twice, then keep 5.
  int i = 0;
  while (i < seg.Count()) {
    if (seg.GetPoint(i)->HBdepth == 0)
      seg.FreeAndDelete(i);
    else
      ++i;
  }
}

void RemoveZeroDepth(TGPX& doc) {
  for (TGPXtrk& trk : doc.trk)
    for (TGPXtrkseg& seg : trk) RemoveTrackSegZeroDepth(seg);
}

std::int32_t OffsetDepth(std::int32_t depth, std::int32_t offset) {
  // Adding in 64 bits keeps the sum exact before clamping: 2147483000 + 1000 gives 2147484000,
  // returned as 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(depth) + offset;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void StampMaxDepth(TGPX& doc, std::int32_t maxdepth) {
  for (TGPXtrk& trk : doc.trk)
    for (TGPXtrkseg& seg : trk) seg.maxdepth = maxdepth;
}

TDepthsBeyondWater FindDepthsBeyondWater(const TGPX& doc) {
  TDepthsBeyondWater found;
  for (const TGPXtrk& trk : doc.trk)
    for (const TGPXtrkseg& seg : trk)
      for (const TPoint4D2& p : seg) {
        // The negated form also skips NaN depths, which a plain <= test would count.
        if (!(p.HBdepth > kDeepestWater)) continue;
        // Every deeper reading is counted, but only the first one, found while Count was still 0,
        // records its position and depth.
        if (found.Count++ == 0) {
          found.FirstPosition = p.Coord();
          found.FirstDepth = p.HBdepth;
        }
      }
  return found;
}

std::string DepthsBeyondWaterText(const std::string& FileName, const TDepthsBeyondWater& found) {
  // One reading gives "depth is" and any other count gives "depths are"; the depth is printed
  // without decimals.
  const std::string count = numtext::FormatInt(found.Count);
  return FileName + ": " + count + (found.Count == 1 ? " depth is" : " depths are") +
         " deeper than any water (11 000 m), the first " + numtext::FormatFixed(found.FirstDepth, 0) + " cm at " +
         found.FirstPosition +
         ". The map and its contours would reach down to it: delete such samples with \"Delete Sample...\" "
         "of \"Edit Project...\".";
}

std::string DepthTooLargeText() {
  return "Please enter a depth of at most " + numtext::FormatInt(kDeepestWater) + " cm (11 000 m).";
}

std::string OffsetTooLargeText(std::int32_t largest) {
  return "Please enter an offset of at most " + numtext::FormatInt(largest) +
         " cm: a larger one makes the depth deeper than 11 000 m.";
}

std::int32_t AskCentimetres(TDialogs& dialogs, const std::string& caption, const std::string& prompt,
                            std::int32_t largest, const std::string& tooLarge) {
  // Each retry rebuilds the question from the bare prompt, so the added lines never pile up.
  std::string question = prompt;
  for (;;) {
    std::string answer = dialogs.InputBox(caption, question, "0");
    // Blanks around the number and a leading '+' are fine; anything else is not.
    const auto first = answer.find_first_not_of(" \t");
    const auto last = answer.find_last_not_of(" \t");
    // An answer of only blanks becomes empty; otherwise it is cut to the span from the first to
    // the last non-blank character.
    answer = first == std::string::npos ? std::string() : answer.substr(first, last - first + 1);
    // The '+' is dropped only when something other than '-' follows: "+5" becomes "5", while "+-5"
    // and a lone "+" stay as typed.
    if (answer.size() > 1 && answer[0] == '+' && answer[1] != '-') answer.erase(0, 1);
    const auto value = numtext::ParseInt(answer);
    // The tooLarge line needs a number above `largest` that still fits 32 bits and a non-empty
    // tooLarge text: with largest 1100000, 2000000 gets it, while 5000000000 gets the whole-number
    // line.
    if (value && *value > largest && *value <= std::numeric_limits<std::int32_t>::max() && !tooLarge.empty()) {
      question = prompt + "\n" + tooLarge;
      continue;
    }
    // An accepted value lies between INT32_MIN and `largest`, so the cast loses nothing.
    if (value && *value >= std::numeric_limits<std::int32_t>::min() && *value <= largest)
      return static_cast<std::int32_t>(*value);
    question = prompt + "\n" + kWholeCentimetresExpected;
  }
}
