// The XML parser, bytes -> tree through the object model, remote sources off;
// then insertions between the tree's nodes through every route into a tree
// (the node's operations, its child list, attribute map and namespace list),
// which must refuse whatever would put a node below itself or in two places,
// and the tree walked, queried and written back; a save that reports success
// must load again. LeakSanitizer sees a ring as the leak it makes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lib/verAziruzi/XpDOMObjModel.h"
#include "lib/verAziruzi/XpXPath.h"
#include "fuzz/FuzzInput.h"

namespace {

// The insertions to try: the data of the last processing instruction named
// "dom", three bytes an insertion (target, node, route); without one, a few
// picked by the input's hash.
std::vector<std::uint8_t> Insertions(TXpDocument* document, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> script;
  XpWalkDescendants(document, [&](TXpNode* node) {
    if (node->NodeType() == PROCESSING_INSTRUCTION_NODE && node->NodeName() == u"dom")
      script.assign(node->NodeValue().begin(), node->NodeValue().end());
    return TXpWalkStep::Continue;
  });
  if (!script.empty()) return script;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  for (int i = 0; i < 24; ++i) {
    hash = hash * 1103515245u + 12345u;
    script.push_back(static_cast<std::uint8_t>(hash >> 16));
  }
  return script;
}

void Insert(TXpNode* target, TXpNode* node, int route) {
  const bool typeAndType = (target->NodeType() == DOCUMENT_TYPE_NODE || target->NodeType() == DTD_CONDITIONAL_NODE) &&
                           (node->NodeType() == DOCUMENT_TYPE_NODE || node->NodeType() == DTD_CONDITIONAL_NODE);
  switch (route % 13) {
    case 9:
      if (target->NodeType() == ELEMENT_NODE && node->NodeType() == ATTRIBUTE_NODE)
        static_cast<TXpElement*>(target)->SetAttributeNodeNS(static_cast<TXpAttribute*>(node));
      return;
    case 10:
      // A name in the namespace the node's value names: prefixes bound twice.
      if (target->NodeType() == ELEMENT_NODE && !node->NodeName().empty())
        static_cast<TXpElement*>(target)->SetAttributeNS(node->NodeValue(), node->NodeName(), u"v");
      return;
    case 11:
      if (typeAndType) static_cast<TXpDocumentType*>(target)->SetExternalDTD(static_cast<TXpDocumentType*>(node));
      return;
    case 12:
      if (target->NodeType() == ELEMENT_NODE && node->NodeType() != ATTRIBUTE_NODE && !node->NodeName().empty())
        static_cast<TXpElement*>(target)->SetAttribute(node->NodeName(), node->NodeValue());
      return;
    case 0: target->AppendChild(node); break;
    case 1: target->InsertBefore(node, target->FirstChild()); break;
    case 2:
      if (target->FirstChild()) target->ReplaceChild(node, target->FirstChild());
      break;
    case 3: target->ChildNodes()->Add(node); break;
    case 4: target->ChildNodes()->Insert(0, node); break;
    case 5:
      if (target->ChildNodes()->Length() > 0) target->ChildNodes()->Replace(0, node);
      break;
    case 6:
      if (TXpNamedNodeMap* attributes = target->Attributes()) attributes->Add(node);
      break;
    case 7:
      if (target->NodeType() == ELEMENT_NODE && node->NodeType() == ATTRIBUTE_NODE)
        static_cast<TXpElement*>(target)->SetAttributeNode(static_cast<TXpAttribute*>(node));
      break;
    default:
      if (TXpNamedNodeMap* declarations = target->NamespaceList()) declarations->Add(node);
  }
}

void InsertBetweenNodes(TXpDocument* document, const std::vector<std::uint8_t>& script) {
  // The nodes held for the whole run, so that a node moved or taken out stays.
  std::vector<TXpRef<TXpNode>> nodes{TXpRef<TXpNode>::Share(document)};
  XpWalkDescendants(document, [&](TXpNode* node) {
    nodes.push_back(TXpRef<TXpNode>::Share(node));
    if (const TXpNamedNodeMap* attributes = node->Attributes())
      for (TXpNode* attribute : attributes->Nodes()) nodes.push_back(TXpRef<TXpNode>::Share(attribute));
    if (const TXpNamedNodeMap* declarations = node->NamespaceList())
      for (TXpNode* declaration : declarations->Nodes()) nodes.push_back(TXpRef<TXpNode>::Share(declaration));
    return nodes.size() < 64 ? TXpWalkStep::Continue : TXpWalkStep::Stop;
  });
  for (std::size_t i = 0; i + 2 < script.size() && i < 3 * 32; i += 3) {
    try {
      Insert(nodes[script[i] % nodes.size()], nodes[script[i + 1] % nodes.size()], script[i + 2]);
    } catch (const EXpException&) {
      // refused, as a node that would close a ring or has its place must be
    }
  }
  for (const TXpRef<TXpNode>& node : nodes) {
    node->Text();
    node->LocationPath();
  }
  try {
    document->SelectInteger(u"count(//node()) + count(//@*)");
  } catch (const TXpXPathLimitExceeded&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return -1;
  TXpObjModel model;
  model.AllowRemoteSources = false;
  if (!model.LoadMemory(data, static_cast<int>(size))) return 0;
  model.XmlDocument();  // write the tree back out
  InsertBetweenNodes(model.Document(), Insertions(model.Document(), data, size));
  model.XmlDocument();
  // A save that reports success wrote what the parser reads back.
  TXpMemoryStream saved;
  bool written = false;
  try {
    written = model.SaveToStream(saved);
  } catch (const EXpException&) {
    // a character the encoding cannot hold
  }
  if (written) {
    TXpObjModel again;
    again.AllowRemoteSources = false;
    if (!again.LoadMemory(saved.Memory(), static_cast<int>(saved.Size()))) {
      std::fprintf(stderr, "saved, yet unreadable: %s\n%.*s\n", XpWideToUtf8(again.GetErrorMsg(0)).c_str(),
                   static_cast<int>(saved.Size()), reinterpret_cast<const char*>(saved.Memory()));
      std::abort();
    }
  }
  return 0;
}
