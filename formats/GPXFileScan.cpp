// The GPX grammar of the quick scan: which elements hold runs of points, where
// a point starts, how a plain one reads, and what stands between two
// segments. It takes a point only when it is sure to read it as the object
// model and the walk would; anything else it leaves to them.

#include "formats/GPXFileScan.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr std::string_view kPoint = "trkpt";
constexpr int kExtensionLevels = 16;

// Whether a name is that of a track point, in any letter case as the reader
// takes it.
bool IsPointName(std::string_view name) { return XpSameAsciiCase(name, kPoint); }

bool EndsName(char c) { return TXpPlainReader::IsBlank(c) || c == '>' || c == '/'; }

// Whether a point starts at the first byte: '<', the name, what ends a name.
bool PointStartsAt(std::string_view bytes) {
  return bytes.size() > kPoint.size() + 1 && bytes[0] == '<' && IsPointName(bytes.substr(1, kPoint.size())) &&
         EndsName(bytes[kPoint.size() + 1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// A point

// Reads one point, from its '<' on, as the object model and the walk would
// read it; false for anything that is not plain. Also what the plain reader
// tells of the elements below the point's extensions.
class TGPXSegmentScan::TRun::TPointReader {
public:
  bool Read(TXpPlainReader& r, TRun& run) {
    std::string_view name;
    if (!r.Skip('<') || !r.Name(name, false) || !IsPointName(name)) return false;
    gpxpoint::TPointTexts texts;
    while (r.MoreAttributes()) {
      std::string_view attribute, value;
      if (!r.Attribute(attribute, value, false)) return false;
      if (attribute != "lat" && attribute != "lon") return false;
      auto& slot = attribute == "lat" ? texts.lat : texts.lon;
      if (slot) return false;  // a repeat
      slot = value;
    }
    if (!texts.lat || !texts.lon) return false;
    bool empty = false;
    if (!r.TagEnd(empty)) return false;
    fHasDepth = fHasExtensions = false;
    fForeign = fLastForeign = {};
    fWantsForeign = run.Depth.WantsForeign();
    if (!empty && !Children(r, name, texts)) return false;
    if (fHasDepth) texts.depth = fDepth;
    if (fHasExtensions) texts.extensions = fLastMarkup;
    std::unique_ptr<TGPXwpt> point = gpxpoint::MakePoint(texts, nullptr);
    if (!point) return false;  // the walk reports it
    run.Depth.Add(*point, fHasDepth, fHasExtensions ? fLastForeign : std::string_view());
    run.Points.push_back(std::move(point));
    return true;
  }

  bool Enter(std::string_view name, int level) {
    if (fWantsForeign && fForeign.empty() && gpxpoint::IsForeignDepth(name, level)) fForeign = name;
    return true;
  }
  bool Leave(std::string_view name, int level, std::string_view content) {
    if (!gpxpoint::IsOurDepth(name, level)) return true;
    // Our depth is read as text: an element inside it would join its text.
    if (content.find('<') != std::string_view::npos) return false;
    fHasDepth = true;
    fDepth.assign(content);
    return true;
  }

private:
  bool Children(TXpPlainReader& r, std::string_view name, gpxpoint::TPointTexts& texts) {
    for (;;) {
      r.SkipBlanks();
      if (!r.Skip('<')) return false;
      if (r.Skip('/')) return r.EndTag(name);
      std::string_view child;
      if (!r.Name(child, false)) return false;
      const int field = gpxpoint::FieldIndex(child);
      if (field < 0 || field == gpxpoint::kLink) return false;
      bool empty = false;
      if (!r.TagEnd(empty)) return false;
      if (field == gpxpoint::kExtensions) {
        fMarkup.clear();
        fForeign = {};
        if (!empty && !r.Content(child, 0, kExtensionLevels, fMarkup, *this)) return false;
        fHasExtensions = true;
        std::swap(fMarkup, fLastMarkup);
        fLastForeign = fForeign;
        continue;
      }
      if (empty) {
        texts.fields[field] = std::string_view();
        continue;
      }
      std::string_view raw;
      if (!r.Text(raw) || !r.Skip('<') || !r.Skip('/') || !r.EndTag(child)) return false;
      texts.fields[field] = TXpPlainReader::Normalized(raw, fFieldScratch[field]);
    }
  }

  bool fHasDepth = false, fHasExtensions = false, fWantsForeign = true;
  std::string fDepth, fMarkup, fLastMarkup;
  std::string_view fForeign, fLastForeign;
  std::string fFieldScratch[gpxpoint::kFieldCount];
};

TGPXSegmentScan::TRun::TRun() : fReader(std::make_unique<TPointReader>()) {}
TGPXSegmentScan::TRun::~TRun() = default;

bool TGPXSegmentScan::TRun::ReadItem(TXpPlainReader& r) { return fReader->Read(r, *this); }

std::unique_ptr<TGPXSegmentScan::TRun> TGPXSegmentScan::Take(std::size_t index) {
  return std::unique_ptr<TRun>(static_cast<TRun*>(fSplicer.Take(index).release()));
}

// ---------------------------------------------------------------------------
// The grammar

bool TGPXGrammar::IsRoot(std::string_view name) const { return XpSameAsciiCase(name, std::string_view("gpx")); }

TRunGrammar::TRole TGPXGrammar::RoleOf(const TElement& element) const {
  if (element.depth == 1 && XpSameAsciiCase(element.name, std::string_view("trk"))) return kRegion;
  if (element.depth != 2 || element.parent != kRegion || element.keepsBlanks ||
      !XpSameAsciiCase(element.name, std::string_view("trkseg")))
    return kOutside;
  // A start tag of its name alone, so that the break between two segments
  // is known by its bytes.
  std::string_view rest = element.startTag.substr(1 + element.name.size());
  while (!rest.empty() && TXpPlainReader::IsBlank(rest.front())) rest.remove_prefix(1);
  return rest == ">" ? kHolder : kOutside;
}

bool TGPXGrammar::ItemStartsAt(std::string_view bytes) const { return PointStartsAt(bytes); }

std::size_t TGPXGrammar::FindItemStart(std::string_view bytes, std::size_t from, std::size_t until) const {
  until = std::min(until, bytes.size());
  for (std::size_t at = from; at < until; ++at) {
    const void* lt = std::memchr(bytes.data() + at, '<', until - at);
    if (!lt) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lt) - bytes.data());
    if (PointStartsAt(bytes.substr(at, kItemStartBytes))) return at;
  }
  return std::string_view::npos;
}

bool TGPXGrammar::IsBreak(TXpPlainReader& r, std::string_view segment) const {
  if (!r.Skip("</") || !r.EndTag(segment)) return false;
  r.SkipBlanks();
  if (!r.Skip('<') || !r.Skip(segment)) return false;
  r.SkipBlanks();
  return r.Skip('>');
}

std::unique_ptr<TRunItems> TGPXGrammar::NewItems() const { return std::make_unique<TGPXSegmentScan::TRun>(); }
