// The walker of a gpx root.

#include "formats/GPXFileImport.h"

#include <cmath>
#include <optional>

#include "formats/GPXFileMarkup.h"
#include "formats/GPXFileTime.h"
#include "lib/verAziruzi/XpDOMNodeList.h"
#include "lib/verAziruzi/XpDOMWriter.h"

namespace {

using gpxpoint::Int32Or;
using gpxpoint::NumberOr;

std::string U8(const WideString& text) { return XpWideToUtf8(text); }

// The markup of node's children as the writer puts it into another file:
// every prefix they use declared.
std::string KeptChildrenMarkup(const TXpNode* node) {
  return std::string(XpTrimXmlWhitespace(U8(GPXKeptChildrenMarkup(node))));
}

// The text of a field element: its one text child read in place, or else
// everything gathered into `gathered`.
std::u16string_view FieldText(const TXpNode* node, WideString& gathered) {
  const TXpNodeVector& children = node->ChildNodes()->Nodes();
  if (children.empty()) return {};
  if (children.size() == 1 && (children[0]->NodeType() == TEXT_NODE || children[0]->NodeType() == CDATA_SECTION_NODE))
    return children[0]->NodeValue();
  gathered = node->Text();
  return gathered;
}

// A text as UTF-8, without an allocation when it is short ASCII, as every
// number and time is.
class TNarrowText {
public:
  explicit TNarrowText(std::u16string_view text) {
    if (text.size() <= sizeof(fSmall)) {
      std::size_t i = 0;
      for (; i < text.size() && text[i] < 0x80; ++i) fSmall[i] = static_cast<char>(text[i]);
      if (i == text.size()) {
        fView = std::string_view(fSmall, i);
        return;
      }
    }
    fBig = XpWideToUtf8(text);
    fView = fBig;
  }
  TNarrowText(const TNarrowText&) = delete;
  TNarrowText& operator=(const TNarrowText&) = delete;
  std::string_view View() const { return fView; }

private:
  char fSmall[64];
  std::string fBig;
  std::string_view fView;
};

// The field's text of node, held by `narrow`.
std::string_view NarrowFieldText(const TXpNode* node, std::optional<TNarrowText>& narrow) {
  WideString gathered;
  return narrow.emplace(FieldText(node, gathered)).View();
}

// The first element below a point's extensions, in document order, that
// seems to hold another program's depth; null when none. Walked with a stack
// of its own, as extensions may nest as deep as the parser lets them.
const TXpNode* ForeignDepthBelow(const TXpNode* extensions) {
  std::vector<std::pair<const TXpNode*, int>> pending;
  const auto pushChildren = [&pending](const TXpNode* parent, int level) {
    const auto& children = parent->ChildNodes()->Nodes();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if ((*child)->NodeType() == ELEMENT_NODE) pending.emplace_back(*child, level);
  };
  pushChildren(extensions, 0);
  while (!pending.empty()) {
    const auto [element, level] = pending.back();
    pending.pop_back();
    if (gpxpoint::IsForeignDepth(std::u16string_view(element->NodeName()), level)) return element;
    pushChildren(element, level + 1);
  }
  return nullptr;
}

}  // namespace

const TXpNode* TGPXImport::FindRoot(const TXpDocument* document) {
  const TXpNode* root = nullptr;
  for (const TXpNode* child : document->ChildNodes()->Nodes())
    if (TGPXNamespaces::IsRoot(child)) root = child;
  return root;
}

void TGPXImport::ElementLoaded(TXpElement* element) {
  Forget();  // the load made and freed nodes since the last call
  TXpNode* track = element->ParentNode();
  TXpNode* root = track ? track->ParentNode() : nullptr;
  if (!root || !root->ParentNode() || root->ParentNode()->NodeType() != DOCUMENT_NODE) return;
  if (root != fStreamRoot) {
    if (!TGPXNamespaces::IsRoot(root)) return;
    fNamespaces.SetRoot(root);
    fStreamRoot = root;
  }
  if (Is(Local(element), u"trkseg") && Is(Local(track), u"trk")) fSegments.Loaded(element);
}

void TGPXImport::Walk(const TXpNode* root) {
  fNamespaces.SetRoot(root);
  for (const TXpNode* child : root->ChildNodes()->Nodes()) {
    const std::u16string_view name = Local(child);
    if (name.empty()) continue;
    if (Is(name, u"metadata")) {
      fMetadata = ImportGPXMetadata(child);
    } else if (Is(name, u"wpt")) {
      ImportGPXWPT(child, fWaypoints, "wpt", ++fWptCount);
    } else if (Is(name, u"rte")) {
      fRoutes.push_back(ImportGPXRTE(child));
    } else if (Is(name, u"trk")) {
      fTracks.push_back(ImportGPXTRK(child));
    } else if (Is(name, u"extensions")) {
      fExtension = ImportGPXExtensions(child);
    }
  }
}

void TGPXImport::MoveInto(TGPX& target) {
  if (fMetadata) target.metadata.CopyFrom(*fMetadata);
  if (fExtension) target.extension.Text = *fExtension;
  for (auto& point : fWaypoints.Clear()) target.wpt.Add(std::move(point));
  if (fWptCount > 0) target.wpt.filled = true;
  for (auto& route : fRoutes) target.rte.Add(std::move(route));
  if (!fRoutes.empty()) target.rte.filled = true;
  for (auto& track : fTracks) target.trk.Add(std::move(track));
  if (!fTracks.empty()) target.trk.filled = true;
}

void TGPXImport::ReadPoint(const TXpNode* point, TGPXtrkseg& segment, gpxpoint::TSegmentDepth& depth) {
  ImportGPXWPT(point, segment, "trkpt", ++fTrkptCount, &depth);
}

std::string TGPXImport::Extensions(const TXpNode* node) {
  const TXpNode* found = LastChild(node, u"extensions");
  return found ? KeptChildrenMarkup(found) : std::string();
}

const TXpNode* TGPXImport::LastChild(const TXpNode* node, std::u16string_view name) {
  const TXpNode* last = nullptr;
  for (const TXpNode* child : node->ChildNodes()->Nodes())
    if (Is(Local(child), name)) last = child;
  return last;
}

template <class Visit>
void TGPXImport::ForEachChild(const TXpNode* node, std::u16string_view name, Visit&& visit) {
  for (const TXpNode* child : node->ChildNodes()->Nodes())
    if (Is(Local(child), name)) visit(child);
}

std::string TGPXImport::Text(const TXpNode* node, std::u16string_view name) {
  const TXpNode* found = LastChild(node, name);
  return found ? U8(found->Text()) : std::string();
}

std::string TGPXImport::Attribute(const TXpNode* node, const WideString& name) {
  const TXpNamedNodeMap* attributes = node->Attributes();
  const TXpNode* attribute = attributes ? attributes->GetNamedItem(name) : nullptr;
  return attribute ? U8(attribute->NodeValue()) : std::string();
}

bool TGPXImport::HasAttribute(const TXpNode* node, const WideString& name) {
  const TXpNamedNodeMap* attributes = node->Attributes();
  return attributes && attributes->GetNamedItem(name);
}

std::string_view TGPXImport::PointExtensions(const TXpNode* node) {
  // The buffers are kept from point to point: a survey's million extensions
  // then cost one allocation each, their own. They are plain elements and
  // text, written straight as UTF-8.
  fMarkupUtf8.clear();
  if (!XpAppendPlainChildrenUtf8(node, fMarkupUtf8)) {
    fMarkup.clear();
    for (const TXpNode* child : node->ChildNodes()->Nodes()) XpAppendNode(child, fMarkup);
    fMarkupUtf8.clear();
    XpAppendWideAsUtf8(fMarkup, fMarkupUtf8);
  }
  return fMarkupUtf8;
}

void TGPXImport::ImportGPXWPT(const TXpNode* node, TGPXwptList& list, const char* tag, int number,
                              gpxpoint::TSegmentDepth* depth) {
  static const WideString kLat = u"lat", kLon = u"lon";
  const TXpNode* field[gpxpoint::kFieldCount] = {};
  const TXpNode* ourDepth = nullptr;
  for (const TXpNode* child : node->ChildNodes()->Nodes()) {
    const int i = gpxpoint::FieldIndex(Local(child));
    if (i < 0) continue;
    field[i] = child;
    if (i != gpxpoint::kExtensions) continue;
    for (const TXpNode* inner : child->ChildNodes()->Nodes())
      if (inner->NodeType() == ELEMENT_NODE && gpxpoint::IsOurDepth(std::u16string_view(inner->NodeName()), 0))
        ourDepth = inner;
  }
  gpxpoint::TPointTexts texts;
  const auto attributeText = [node](const WideString& name) {
    const TXpNamedNodeMap* attributes = node->Attributes();
    const TXpNode* attribute = attributes ? attributes->GetNamedItem(name) : nullptr;
    return attribute ? std::u16string_view(attribute->NodeValue()) : std::u16string_view();
  };
  const TNarrowText lat(attributeText(kLat)), lon(attributeText(kLon));
  texts.lat = lat.View();
  texts.lon = lon.View();
  std::optional<TNarrowText> narrow[gpxpoint::kFieldCount], depthText;
  for (int i = 0; i < gpxpoint::kFieldCount; ++i)
    if (field[i] && i != gpxpoint::kLink && i != gpxpoint::kExtensions) texts.fields[i] = NarrowFieldText(field[i], narrow[i]);
  if (ourDepth) texts.depth = NarrowFieldText(ourDepth, depthText);
  if (field[gpxpoint::kExtensions]) texts.extensions = PointExtensions(field[gpxpoint::kExtensions]);
  const gpxpoint::TPointReport report{tag, number, &fFile.mLog};
  std::unique_ptr<TGPXwpt> point = gpxpoint::MakePoint(texts, &report);
  if (field[gpxpoint::kLink]) ImportGPXLink(field[gpxpoint::kLink], point->link);
  if (depth) {
    // The search below the extensions stops once an answer is certain: a
    // survey has a million points, each with our depth.
    std::string foreign;
    if (field[gpxpoint::kExtensions] && !ourDepth && depth->WantsForeign() && fFindings.ForeignDepth.empty())
      if (const TXpNode* found = ForeignDepthBelow(field[gpxpoint::kExtensions])) foreign = U8(found->NodeName());
    depth->Add(*point, ourDepth != nullptr, foreign);
  }
  list.Add(std::move(point));
  list.filled = true;
}

template <class List>
void TGPXImport::ImportHead(const TXpNode* node, List& list, std::string& type) {
  list.name = Text(node, u"name");
  list.cmt = Text(node, u"cmt");
  list.desc = Text(node, u"desc");
  list.src = Text(node, u"src");
  if (const TXpNode* link = LastChild(node, u"link")) ImportGPXLink(link, list.link);
  list.number = Int32Or(Text(node, u"number"), -1);
  type = Text(node, u"type");
  ImportLineExtensions(node, list);
  if (list.name.empty() && !list.desc.empty()) list.name = list.desc;
}

template <class List>
void TGPXImport::ImportLineExtensions(const TXpNode* node, List& list) {
  const TXpNode* extensions = LastChild(node, u"extensions");
  if (!extensions) return;
  std::string text;
  for (const TXpNode* child : extensions->ChildNodes()->Nodes()) {
    if (child->NodeName() == u"line") {
      const std::string color = TGPXFile::GetLastNodeText(child, u"color");
      if (!color.empty()) list.LineStyle.SetColorStr(color);
      const std::string opacity = TGPXFile::GetLastNodeText(child, u"opacity");
      if (!opacity.empty()) list.LineStyle.SetOpacityStr(opacity);
    } else {
      text += fFile.LineBreakStr + U8(GPXKeptMarkup(child));
    }
  }
  list.extensions = std::string(XpTrimXmlWhitespace(text));
}

std::unique_ptr<TGPXrte> TGPXImport::ImportGPXRTE(const TXpNode* node) {
  auto route = std::make_unique<TGPXrte>();
  ImportHead(node, *route, route->rtype);
  ForEachChild(node, u"rtept", [&](const TXpNode* point) { ImportGPXWPT(point, *route, "rtept", ++fRteptCount); });
  return route;
}

std::unique_ptr<TGPXtrk> TGPXImport::ImportGPXTRK(const TXpNode* node) {
  auto track = std::make_unique<TGPXtrk>();
  ImportHead(node, *track, track->ttype);
  ForEachChild(node, u"trkseg", [&](const TXpNode* segmentNode) {
    TGPXSegmentSource::TSegment read = fSegments.Take(segmentNode);
    TellDepth(*read.Segment, read.Depth);
    track->Add(std::move(read.Segment));
  });
  return track;
}

void TGPXImport::TellDepth(const TGPXtrkseg& segment, const gpxpoint::TSegmentDepth& depth) {
  if (fFindings.ForeignDepth.empty()) fFindings.ForeignDepth = depth.Finding(segment.Count());
}

std::unique_ptr<TGPXmetadata> TGPXImport::ImportGPXMetadata(const TXpNode* node) {
  auto metadata = std::make_unique<TGPXmetadata>();
  metadata->name = Text(node, u"name");
  metadata->desc = Text(node, u"desc");
  if (const TXpNode* author = LastChild(node, u"author")) ImportGPXPerson(author, metadata->author);
  if (const TXpNode* copyright = LastChild(node, u"copyright")) ImportGPXCopyright(copyright, metadata->copyright);
  if (const TXpNode* link = LastChild(node, u"link")) ImportGPXLink(link, metadata->link);
  if (const TXpNode* bounds = LastChild(node, u"bounds")) ImportGPXBounds(bounds, metadata->bounds);
  if (LastChild(node, u"time")) metadata->mtime = gpxtime::ReadTime(Text(node, u"time"), "metadata: time", fFile.mLog);
  metadata->keywords = Text(node, u"keywords");
  metadata->extensions = Extensions(node);
  metadata->filled = true;
  return metadata;
}

void TGPXImport::ImportGPXPerson(const TXpNode* node, TGPXperson& person) {
  person.name = Text(node, u"name");
  if (person.name.empty()) person.name = U8(node->Text());
  if (const TXpNode* email = LastChild(node, u"email")) ImportGPXEmail(email, person.email);
  if (const TXpNode* link = LastChild(node, u"link")) ImportGPXLink(link, person.link);
  person.filled = true;
}

void TGPXImport::ImportGPXEmail(const TXpNode* node, TGPXemail& email) {
  email.id = Text(node, u"id");
  email.domain = Text(node, u"domain");
  email.filled = true;
}

void TGPXImport::ImportGPXCopyright(const TXpNode* node, TGPXcopyright& copyright) {
  copyright.author = Attribute(node, u"author");
  copyright.year = Int32Or(Text(node, u"year"), -1);
  copyright.license = Text(node, u"license");
  copyright.filled = true;
}

void TGPXImport::ImportGPXLink(const TXpNode* node, TGPXLink& link) {
  link.href = Attribute(node, u"href");
  if (link.href.empty()) link.href = U8(node->Text());
  link.text = Text(node, u"text");
  link.ltype = Text(node, u"type");
  link.filled = true;
}

void TGPXImport::ImportGPXBounds(const TXpNode* node, TGPXbounds& bounds) {
  if (!node->HasAttributes()) return;
  const auto read = [&](const char16_t* name, double& field) {
    if (HasAttribute(node, name)) field = NumberOr(Attribute(node, name), 0);
  };
  read(u"minlat", bounds.minlat);
  read(u"minlon", bounds.minlon);
  read(u"maxlat", bounds.maxlat);
  read(u"maxlon", bounds.maxlon);
  bounds.filled = true;
}

std::string TGPXImport::ImportGPXExtensions(const TXpNode* node) const {
  const WideString& name = node->NodeName();
  std::string text(XpTrimXmlWhitespace(U8(GPXKeptElementWithChildren(node))));
  const std::string open = "<" + U8(name) + ">", close = "</" + U8(name) + ">";
  if (text == open + "<" + U8(name) + "/>" + close) return {};
  if (const std::size_t start = text.find(open); !text.empty() && start != std::string::npos) {
    text = text.substr(start + open.size());
    text = text.substr(0, text.find(close));
  }
  return text;
}
