/*
 * Turns the texts a reader found for one point into a TGPXwpt, and gathers what a segment's points
 * carry as depth. MakePoint reads the coordinates through Coordinate. With a report, a bad
 * coordinate throws through ReadCoordinate; without one, MakePoint returns null. A time the ISO
 * parser rejects is retried through gpxtime::ReadTime with the report's log, or drops the point
 * when there is no report. Other fields fall back to fixed defaults when they are absent or
 * unreadable. TSegmentDepth takes points by Add and later parts by Append, in document order, and
 * Finding turns them into one answer.
 */
#include "formats/GPXFilePoint.h"

#include "formats/GPXFileTime.h"
#include "formats/ReadResult.h"
#include "lib/verAziruzi/XpExcept.h"

namespace gpxpoint {

namespace {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string What(const TPointReport& report, const char* field) {
  return std::string(report.tag) + " " + std::to_string(report.number) + ": " + field;
}

// A coordinate, or none for a fault that the report has not raised.
std::optional<double> Coordinate(const std::optional<std::string_view>& text, double limit, const char* field,
                                 const TPointReport* report) {
  // Fast path: a finite number within the limit is returned before any message string is built.
  if (text)
    if (const std::optional<double> value = ReadNumber(*text); value && std::fabs(*value) <= limit) return value;
  // The value already failed here, so ReadCoordinate throws; an absent attribute reads as empty
  // and is reported as missing.
  if (report) return ReadCoordinate(text.value_or(std::string_view()), limit, What(*report, field));
  return std::nullopt;
}

}  // namespace

void TSegmentDepth::Add(const TGPXwpt& point, bool ourDepth, std::string_view foreignName) {
  // Written as not-less-than, so a NaN altitude also clears allNegative.
  if (!(point.Altitude < 0)) allNegative = false;
  if (ourDepth) ours = true;
  // Only the first foreign name sticks, since a non-empty foreign turns WantsForeign false.
  if (WantsForeign()) foreign = foreignName;
}

void TSegmentDepth::Append(const TSegmentDepth& later) {
  allNegative = allNegative && later.allNegative;
  if (WantsForeign()) foreign = later.foreign;
  ours = ours || later.ours;
}

std::string TSegmentDepth::Finding(int points) const {
  if (ours) return {};
  if (!foreign.empty()) return foreign;
  // Example: three points at -2, -5 and -1 with no depth elements give "ele"; zero points give
  // none, though allNegative starts true.
  return points > 0 && allNegative ? "ele" : std::string();
}

double ReadCoordinate(std::string_view text, double limit, const std::string& what) {
  // Blank text counts as missing, not as "not a number".
  if (XpTrimXmlWhitespace(text).empty()) throw EGPXReadError(what + " is missing");
  const std::optional<double> value = ReadNumber(text);
  if (!value) throw EGPXReadError(what + " \"" + std::string(text) + "\" is not a number");
  if (std::fabs(*value) > limit)
    throw EGPXReadError(what + " " + std::string(XpTrimXmlWhitespace(text)) + " is out of range");
  return *value;
}

std::unique_ptr<TGPXwpt> MakePoint(const TPointTexts& texts, const TPointReport* report) {
  const std::optional<double> latitude = Coordinate(texts.lat, 90, "lat", report);
  if (!latitude) return nullptr;
  const std::optional<double> longitude = Coordinate(texts.lon, 180, "lon", report);
  if (!longitude) return nullptr;
  auto point = std::make_unique<TGPXwpt>();
  point->Latitude = *latitude;
  point->Longitude = *longitude;
  const auto& fields = texts.fields;
  if (fields[kTime]) {
    try {
      point->DateTime = gpxtime::ISO8601ToDateTime(*fields[kTime]);
    } catch (const EConvertError&) {
      // Without a report the point is given up, leaving it to the walk.
      if (!report) return nullptr;
      point->DateTime = gpxtime::ReadTime(*fields[kTime], What(*report, "time"), *report->log);
    }
  }
  const auto text = [&](int i) { return fields[i] ? std::string(*fields[i]) : std::string(); };
  const auto numberOr = [&](int i, double absent) { return fields[i] ? NumberOr(*fields[i], absent) : absent; };
  point->Altitude = numberOr(kEle, 0);
  point->magvar = numberOr(kMagvar, 0);
  point->geoidheight = numberOr(kGeoidheight, 0);
  point->name = text(kName);
  point->cmt = text(kCmt);
  point->desc = text(kDesc);
  point->src = text(kSrc);
  point->sym = text(kSym);
  point->wtype = text(kType);
  point->fix = fields[kFix] ? LowerAscii(*fields[kFix]) : std::string();
  // An absent or unreadable sat gives 255; the mask keeps the low byte, so 300 becomes 44.
  point->sat = static_cast<std::uint8_t>((fields[kSat] ? IntegerOr(*fields[kSat], 255) : 255) & 0xFF);
  point->hdop = numberOr(kHdop, -1);
  point->vdop = numberOr(kVdop, -1);
  point->pdop = numberOr(kPdop, -1);
  point->ageofdgpsdata = numberOr(kAgeofdgpsdata, -1);
  point->dgpsid = fields[kDgpsid] ? Int32Or(*fields[kDgpsid], -1) : -1;
  point->HBdepth = texts.depth ? NumberOr(*texts.depth, 0) : 0;
  if (texts.extensions) point->extensions = std::string(XpTrimXmlWhitespace(*texts.extensions));
  return point;
}

}  // namespace gpxpoint
