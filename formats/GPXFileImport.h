#pragma once

// The walk of a gpx root in the object model's tree.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/GPXFile.h"
#include "formats/GPXFileNamespaces.h"
#include "formats/GPXFilePoint.h"
#include "formats/GPXFileSegments.h"
#include "lib/verAziruzi/XpDOMDocument.h"
#include "model/GPX.h"

// Reads one gpx root into a document of its own, which reaches GPXd only
// once the whole file was read. GPX elements are those TGPXNamespaces takes,
// by their local name in any letter case; the depth is the element written
// "h:depth" right below a point's extensions, whatever its namespace.
class TGPXImport : public TGPXSegmentSource::TReader {
public:
  explicit TGPXImport(TGPXFile& file) : fFile(file), fSegments(*this, file.mLog) {}

  // Reads an outline that the scan made: its runs come from there.
  void UseScan(TGPXSegmentScan& scan) { fSegments.UseScan(scan); }

  // Told of each element once the load has built it: a track segment of the
  // gpx root is read at once and emptied.
  void ElementLoaded(TXpElement* element);

  // The last child of the document named gpx, with or without a prefix.
  static const TXpNode* FindRoot(const TXpDocument* document);
  // Throws EGPXReadError for a point without a position.
  void Walk(const TXpNode* root);

  // What the read found beside the data: a foreign depth element.
  const TReadFindings& Findings() const { return fFindings; }
  // Hands everything read to the document, after what it holds.
  void MoveInto(TGPX& target);

  // What the segments take from the walk.
  std::u16string_view Local(const TXpNode* node) override { return fNamespaces.Local(node); }
  void ReadPoint(const TXpNode* point, TGPXtrkseg& segment, gpxpoint::TSegmentDepth& depth) override;
  int& TrackPoints() override { return fTrkptCount; }
  std::string Extensions(const TXpNode* node) override;
  void Forget() override { fNamespaces.Forget(); }

private:
  static bool Is(std::u16string_view local, std::u16string_view name) { return XpSameAsciiText(local, name); }
  // The last child of node that is the GPX element of that name; null when none.
  const TXpNode* LastChild(const TXpNode* node, std::u16string_view name);
  template <class Visit>
  void ForEachChild(const TXpNode* node, std::u16string_view name, Visit&& visit);
  std::string Text(const TXpNode* node, std::u16string_view name);
  static std::string Attribute(const TXpNode* node, const WideString& name);
  static bool HasAttribute(const TXpNode* node, const WideString& name);
  // The markup of a point's extensions as it stands in the file, held in
  // fMarkupUtf8 until the next point.
  std::string_view PointExtensions(const TXpNode* node);

  // One point into a list, its children read in one pass: the last of each
  // name wins. A survey has a million points, so the texts of numbers and
  // times are read in place.
  void ImportGPXWPT(const TXpNode* node, TGPXwptList& list, const char* tag, int number,
                    gpxpoint::TSegmentDepth* depth = nullptr);
  // The fields a route and a track share.
  template <class List>
  void ImportHead(const TXpNode* node, List& list, std::string& type);
  template <class List>
  void ImportLineExtensions(const TXpNode* node, List& list);
  std::unique_ptr<TGPXrte> ImportGPXRTE(const TXpNode* node);
  std::unique_ptr<TGPXtrk> ImportGPXTRK(const TXpNode* node);
  std::unique_ptr<TGPXmetadata> ImportGPXMetadata(const TXpNode* node);
  void ImportGPXPerson(const TXpNode* node, TGPXperson& person);
  void ImportGPXEmail(const TXpNode* node, TGPXemail& email);
  void ImportGPXCopyright(const TXpNode* node, TGPXcopyright& copyright);
  void ImportGPXLink(const TXpNode* node, TGPXLink& link);
  void ImportGPXBounds(const TXpNode* node, TGPXbounds& bounds);
  std::string ImportGPXExtensions(const TXpNode* node) const;
  // Only the first finding is told, of a segment without our depth.
  void TellDepth(const TGPXtrkseg& segment, const gpxpoint::TSegmentDepth& depth);

  TGPXFile& fFile;
  TGPXNamespaces fNamespaces;
  TGPXSegmentSource fSegments;
  const TXpNode* fStreamRoot = nullptr;
  WideString fMarkup;
  std::string fMarkupUtf8;
  std::unique_ptr<TGPXmetadata> fMetadata;
  std::optional<std::string> fExtension;
  TGPXwptList fWaypoints;
  std::vector<std::unique_ptr<TGPXrte>> fRoutes;
  std::vector<std::unique_ptr<TGPXtrk>> fTracks;
  int fWptCount = 0, fRteptCount = 0, fTrkptCount = 0;
  TReadFindings fFindings;
};
