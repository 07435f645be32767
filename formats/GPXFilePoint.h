#pragma once

// One point, whoever read its texts: the walk of the object model or the scan
// of plain runs of points. Both hand the texts of a point's children to
// MakePoint, so a point reads the same whichever of them saw it, and both
// judge depth elements by the one rule here.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/verAziruzi/XpBase.h"
#include "model/GPX.h"
#include "platform/NumberText.h"

namespace gpxpoint {

inline std::optional<double> ReadNumber(std::string_view text) {
  const std::optional<double> value = numtext::ParseDouble(XpTrimXmlWhitespace(text));
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

inline double NumberOr(std::string_view text, double absent) { return ReadNumber(text).value_or(absent); }

inline std::int64_t IntegerOr(std::string_view text, std::int64_t absent) {
  return numtext::ParseInt(XpTrimXmlWhitespace(text)).value_or(absent);
}

inline std::int32_t Int32Or(std::string_view text, std::int32_t absent) {
  const std::int64_t value = IntegerOr(text, absent);
  return value < INT32_MIN || value > INT32_MAX ? absent : static_cast<std::int32_t>(value);
}

// The children of a point that the readers take, by their local names in any
// letter case.
enum Field {
  kTime, kEle, kMagvar, kGeoidheight, kName, kCmt, kDesc, kSrc, kLink, kSym, kType, kFix, kSat, kHdop, kVdop,
  kPdop, kAgeofdgpsdata, kDgpsid, kExtensions, kFieldCount
};
inline constexpr std::string_view kFieldNames[kFieldCount] = {
    "time", "ele", "magvar", "geoidheight", "name", "cmt", "desc", "src", "link", "sym",
    "type", "fix", "sat", "hdop", "vdop", "pdop", "ageofdgpsdata", "dgpsid", "extensions"};

// The field a local name stands for; -1 for none.
template <class Char>
int FieldIndex(std::basic_string_view<Char> name) {
  for (int i = 0; i < kFieldCount; ++i)
    if (XpSameAsciiCase(name, kFieldNames[i])) return i;
  return -1;
}

// Depth elements below a point's extensions. Ours is an h:depth right below
// them, in any letter case; any other element below them whose local name is
// "depth" in any letter case (an h:depth further down too) seems to hold the
// depth of another program. `level` 0 is a child of the extensions.
template <class Char>
bool IsOurDepth(std::basic_string_view<Char> name, int level) {
  return level == 0 && XpSameAsciiCase(name, std::string_view("h:depth"));
}

template <class Char>
bool IsForeignDepth(std::basic_string_view<Char> name, int level) {
  const std::size_t colon = name.rfind(Char(':'));
  return !IsOurDepth(name, level) && XpSameAsciiCase(colon == name.npos ? name : name.substr(colon + 1), std::string_view("depth"));
}

// What the points of one segment carry as depth, in document order.
struct TSegmentDepth {
  bool ours = false;        // a point has our depth
  bool allNegative = true;  // every altitude is below 0
  std::string foreign;      // the first depth element of another program

  // Whether a point's extensions still need a look for another program's
  // depth: once a segment has ours or a foreign one, no further one counts.
  bool WantsForeign() const { return !ours && foreign.empty(); }
  void Add(const TGPXwpt& point, bool ourDepth, std::string_view foreignName);
  // The points that follow these ones in the segment.
  void Append(const TSegmentDepth& later);
  // The finding a segment of `points` points gives: the foreign depth, or
  // "ele" when every altitude is negative (sounders that write depth so);
  // none for a segment with our depth.
  std::string Finding(int points) const;
};

// The texts a reader found of one point, each of the last child of its name.
struct TPointTexts {
  std::optional<std::string_view> lat, lon;
  std::optional<std::string_view> fields[kFieldCount];  // not the link and extensions
  std::optional<std::string_view> depth;                // our depth's text
  std::optional<std::string_view> extensions;           // the markup inside the last extensions
};

// Where the faults of a point go: the walk names the point in its report (an
// EGPXReadError for a position that is no position, a log line for a time out
// of range); without a report (the scan) a fault gives the point up.
struct TPointReport {
  const char* tag;
  int number;
  std::vector<std::string>* log;
};

// The point the texts give; null only without a report, for a fault.
std::unique_ptr<TGPXwpt> MakePoint(const TPointTexts& texts, const TPointReport* report);

// A latitude or longitude: blanks around it are allowed, anything but a
// finite number within +-limit throws EGPXReadError naming `what`.
double ReadCoordinate(std::string_view text, double limit, const std::string& what);

}  // namespace gpxpoint
