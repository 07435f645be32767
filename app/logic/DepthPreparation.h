#pragma once

#include <cstdint>
#include <string>

class TGPX;
class TGPXtrkseg;
class TDialogs;

// The depth operations every loader shares. They work on track points only;
// waypoints and routes are never touched. Depths are centimetres.

// The largest depth, truncated toward zero, starting from 0: 0 for an empty
// segment or one whose depths are all 0 or below.
std::int32_t GetTrackSegMaxDepth(const TGPXtrkseg& seg);
std::int32_t GetMaxDepth(const TGPX& doc);  // over every segment of every track

void SetTrackSegDepth(TGPXtrkseg& seg, std::int32_t depth);
void SetDepth(TGPX& doc, std::int32_t depth);
void AddTrackSegDepth(TGPXtrkseg& seg, std::int32_t offset);
void AddDepth(TGPX& doc, std::int32_t offset);

// Removes (and discards) every point whose depth is exactly 0, keeping the order.
void RemoveTrackSegZeroDepth(TGPXtrkseg& seg);
void RemoveZeroDepth(TGPX& doc);

// A depth plus a typed offset, computed wide and kept within 32 bits.
std::int32_t OffsetDepth(std::int32_t depth, std::int32_t offset);

// Every segment of every track gets `maxdepth` (0 marks a shore line).
void StampMaxDepth(TGPX& doc, std::int32_t maxdepth);

// The deepest water there is, cm: no sea is 11 000 m deep. A reading below it is
// a sounder's glitch, and a map that went that deep would have millions of levels.
inline constexpr std::int32_t kDeepestWater = 1'100'000;

// The readings of a document deeper than any water, for the load to report.
struct TDepthsBeyondWater {
  int Count = 0;
  std::string FirstPosition;  // "47.000000° N, 8.000000° E", as the map's readouts write it
  double FirstDepth = 0;      // cm
};
TDepthsBeyondWater FindDepthsBeyondWater(const TGPX& doc);
// What the load says of them: how many, where the first one lies and what to do.
std::string DepthsBeyondWaterText(const std::string& FileName, const TDepthsBeyondWater& found);

// An input box asking for a whole number of centimetres, default "0". Cancel
// keeps the default; an answer that is not a whole number is asked again, with a
// line saying what is expected, until it is one; so is one above `largest`, with
// the line `tooLarge`.
std::int32_t AskCentimetres(TDialogs& dialogs, const std::string& caption, const std::string& prompt,
                            std::int32_t largest = INT32_MAX, const std::string& tooLarge = {});
// The lines added to a prompt asked again after a depth or an offset that gives
// a depth deeper than any water; an offset's names the largest it accepts.
std::string DepthTooLargeText();
std::string OffsetTooLargeText(std::int32_t largest);

// The line added to a prompt asked again after an answer that was not a number.
inline constexpr const char* kWholeCentimetresExpected = "Please enter a whole number of centimetres.";
