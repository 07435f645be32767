/*
 * Implements the node list and the named node map declared in the header, over a shared vector of
 * counted node pointers. The unnamed helpers do the vector work for both: putting a node in adds a
 * reference, and taking one out tells the node it has left the container before releasing it. A
 * node's own child list sends inserts and replaces to its node, so the tree's own checks apply. A
 * map with a holder vets each node in CheckTaken before taking it, and NoteTaken makes the holder
 * its parent afterwards.
 */
#include "lib/verAziruzi/XpDOMNodeList.h"

#include <algorithm>
#include <numeric>

#include "lib/verAziruzi/XpDOMDocument.h"
#include "lib/verAziruzi/XpDOMElement.h"
#include "lib/verAziruzi/XpDOMNode.h"
#include "lib/verAziruzi/XpDOMWriter.h"

namespace {

// The sign is tested before the cast, so -1 answers null instead of wrapping to a huge unsigned
// index.
TXpNode* ItemOf(const TXpNodeVector& nodes, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < nodes.size() ? nodes[static_cast<std::size_t>(index)]
                                                                        : nullptr;
}

// Linear search for the first equal pointer; -1 when the node is absent.
int IndexIn(const TXpNodeVector& nodes, const TXpNode* node) {
  const auto it = std::find(nodes.begin(), nodes.end(), node);
  return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
}

// The index may equal the size, which appends: for three nodes, index 3 puts the new node last.
// The reference is added before the insert.
void InsertInto(TXpNodeVector& nodes, int index, TXpNode* node) {
  if (!node) XpAssertFailed("a node list takes no null node");
  if (index < 0 || static_cast<std::size_t>(index) > nodes.size()) XpAssertFailed("list index out of bounds");
  node->AddRef();
  if (nodes.capacity() == 0) nodes.reserve(4);
  nodes.insert(nodes.begin() + index, node);
}

// Every removal below tells the node it has left `container`: a node taken out
// of its parent's child list or attribute map through the container loses its
// parent, as one taken out through the parent does.

void DeleteFrom(TXpNodeVector& nodes, int index, const void* container) {
  // A negative index is a caller error, but an index at or past the end quietly does nothing.
  if (index < 0) XpAssertFailed("list index out of bounds");
  if (static_cast<std::size_t>(index) >= nodes.size()) return;
  // The node is erased and noted as gone before its reference is dropped, so it is still alive
  // while XpNoteNodeLeft runs.
  TXpNode* node = nodes[static_cast<std::size_t>(index)];
  nodes.erase(nodes.begin() + index);
  XpNoteNodeLeft(node, container);
  node->Release();
}

// The new node gains its reference before the old one loses its own, so
// putting a node in its own place never frees it.
void ReplaceIn(TXpNodeVector& nodes, int index, TXpNode* node, const void* container) {
  // No bounds check here: each caller checks the index before calling.
  if (!node) XpAssertFailed("a node list takes no null node");
  node->AddRef();
  TXpNode* old = std::exchange(nodes[static_cast<std::size_t>(index)], node);
  XpNoteNodeLeft(old, container);
  old->Release();
}

// Swapping into a local first leaves the container empty before any release runs. A null
// container, as the destructors pass, skips the leaving note.
void EmptyOut(TXpNodeVector& nodes, const void* container) {
  TXpNodeVector released;
  released.swap(nodes);
  for (TXpNode* node : released) {
    if (container) XpNoteNodeLeft(node, container);
    node->Release();
  }
}

// The node of a removal by name, out of the map with its reference for the caller.
TXpRef<TXpNode> TakeOut(TXpNodeVector& nodes, std::size_t index, const void* container) {
  // The map's reference passes to the returned handle through Adopt, with no extra AddRef or
  // Release.
  TXpNode* node = nodes[index];
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
  XpNoteNodeLeft(node, container);
  return TXpRef<TXpNode>::Adopt(node);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXpNodeList

// A child list dies with its node, which has let its children go already.
TXpNodeList::~TXpNodeList() { EmptyOut(fNodes, nullptr); }

TXpNode* TXpNodeList::Item(int index) const { return ItemOf(fNodes, index); }

int TXpNodeList::IndexOf(const TXpNode* node) const { return IndexIn(fNodes, node); }

void TXpNodeList::Add(TXpNode* node) { Insert(Length(), node); }

void TXpNodeList::Insert(int index, TXpNode* node) {
  // A node's own child list lets its node do the insert, so that node's placement checks and
  // parent bookkeeping apply.
  if (fChildList) return TXpNode::OfChildList(this)->InsertThroughList(index, node);
  InsertInto(fNodes, index, node);
}

void TXpNodeList::Delete(int index) { DeleteFrom(fNodes, index, this); }

void TXpNodeList::Replace(int index, TXpNode* node) {
  if (index < 0) XpAssertFailed("list index out of bounds");
  // A replace at or past Length is a no-op rather than an error.
  if (index >= Length()) return;
  if (fChildList) return TXpNode::OfChildList(this)->ReplaceThroughList(index, node);
  ReplaceIn(fNodes, index, node, this);
}

// Only positions change; reference counts and parents stay as they are. Equal indexes leave the
// list unchanged and still answer true.
bool TXpNodeList::Exchange(int source, int dest) {
  if (source < 0 || dest < 0) XpAssertFailed("list index out of bounds");
  if (source >= Length() || dest >= Length()) return false;
  std::swap(fNodes[static_cast<std::size_t>(source)], fNodes[static_cast<std::size_t>(dest)]);
  return true;
}

// The insert index applies to the list after the erase. For [A,B,C], Move(0,2) gives [B,C,A] and
// Move(2,0) gives [C,A,B].
bool TXpNodeList::Move(int source, int dest) {
  if (source < 0 || dest < 0) XpAssertFailed("list index out of bounds");
  if (source >= Length() || dest >= Length()) return false;
  TXpNode* node = fNodes[static_cast<std::size_t>(source)];
  fNodes.erase(fNodes.begin() + source);
  fNodes.insert(fNodes.begin() + dest, node);
  return true;
}

void TXpNodeList::Empty() { EmptyOut(fNodes, this); }

void TXpNodeList::CopyList(const TXpNodeList* list) {
  // Copying a list into itself iterates over a snapshot, because Add grows fNodes while the loop
  // runs: [A,B] becomes [A,B,A,B]. A null list changes nothing.
  if (!list || list == this) {
    if (list) {
      const TXpNodeVector copy = fNodes;
      for (TXpNode* node : copy) Add(node);
    }
    return;
  }
  for (TXpNode* node : list->fNodes) Add(node);
}

void TXpNodeList::CopyNamedNodeMap(const TXpNamedNodeMap* map) {
  if (!map) return;
  for (TXpNode* node : map->Nodes()) Add(node);
}

// Each key is one of: the node's text when no attribute is named, the attribute's value for
// elements, or an empty key for other nodes. The sort permutes indexes, so every key stays paired
// with its node.
void TXpNodeList::Sort(const WideString& attribute, int order) {
  if (fNodes.size() < 2) {
    return;
  }
  std::vector<WideString> keys;
  keys.reserve(fNodes.size());
  for (const TXpNode* node : fNodes) {
    if (attribute.empty())
      keys.push_back(node->Text());
    else if (node->NodeType() == ELEMENT_NODE)
      keys.push_back(static_cast<const TXpElement*>(node)->GetAttribute(attribute));
    else
      keys.emplace_back();
  }
  std::vector<std::size_t> order_(fNodes.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  // Code-unit order: a proper prefix sorts first.
  std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  TXpNodeVector sorted;
  sorted.reserve(fNodes.size());
  for (std::size_t index : order_) sorted.push_back(fNodes[index]);
  // Order 1 reverses the ascending result. Keys "b", "a", "ab" give a, ab, b ascending and b, ab,
  // a descending.
  if (order == 1) std::reverse(sorted.begin(), sorted.end());
  fNodes.swap(sorted);
}

// The nodes' markup is joined with no separator between them.
WideString TXpNodeList::XmlDocument() const {
  WideString text;
  for (const TXpNode* node : fNodes) text += node->XmlDocument();
  return text;
}

// ---------------------------------------------------------------------------
// TXpNamedNodeMap

TXpNamedNodeMap::~TXpNamedNodeMap() { EmptyOut(fNodes, nullptr); }

TXpNode* TXpNamedNodeMap::Item(int index) const { return ItemOf(fNodes, index); }

int TXpNamedNodeMap::IndexOf(const TXpNode* node) const { return IndexIn(fNodes, node); }

// Hold skips CheckTaken, and is used for nodes whose placement is already settled.
void TXpNamedNodeMap::Hold(TXpNode* node) {
  InsertInto(fNodes, Length(), node);
  NoteTaken(node);
}

void TXpNamedNodeMap::CheckTaken(const TXpNode* node, const TXpNode* replaced) const {
  // A map with no holder checks nothing. Passing the replaced node as `node` also passes, so a
  // node can be replaced by itself.
  if (!fHolder || !node || node == replaced) return;
  if (node->NodeType() != ATTRIBUTE_NODE) XpRaiseDOM(ecHierarchyRequestErr);
  if (node->ParentNode()) XpRaiseDOM(ecHierarchyRequestErr);
  // Namespace declarations belong to no document; attributes to the element's.
  if (this == fHolder->Attributes() && node->OwnerDocument() != fHolder->OwnerDocument())
    XpRaiseDOM(ecWrongDocumentErr);
  // An attribute may hold children, attributes or declarations, the holder
  // among them.
  for (const TXpNode* up = fHolder; up; up = up->ParentNode())
    if (up == node) XpRaiseDOM(ecHierarchyRequestErr);
}

// A node taken by an element's map or namespace list names the element, as an
// attribute set on it does: the ring checks follow that name upwards.
void TXpNamedNodeMap::NoteTaken(TXpNode* node) {
  // The holder becomes the parent only when there is one; a free-standing map leaves parents
  // alone.
  if (fHolder) node->SetParentNode(fHolder);
}

void TXpNamedNodeMap::Add(TXpNode* node) { Insert(Length(), node); }

void TXpNamedNodeMap::Insert(int index, TXpNode* node) {
  // The check comes before InsertInto, so a refused node is never added or referenced.
  CheckTaken(node, nullptr);
  InsertInto(fNodes, index, node);
  NoteTaken(node);
}

void TXpNamedNodeMap::Delete(int index) { DeleteFrom(fNodes, index, this); }

void TXpNamedNodeMap::Replace(int index, TXpNode* node) {
  // Unlike the list's Replace, an index past the end is an assertion failure here, not a no-op.
  if (index < 0 || index >= Length()) XpAssertFailed("map index out of bounds");
  CheckTaken(node, fNodes[static_cast<std::size_t>(index)]);
  ReplaceIn(fNodes, index, node, this);
  NoteTaken(node);
}

void TXpNamedNodeMap::Empty() { EmptyOut(fNodes, this); }

TXpNode* TXpNamedNodeMap::GetNamedItem(const WideString& name) const {
  if (name == u"*") return fNodes.empty() ? nullptr : fNodes.front();
  for (TXpNode* node : fNodes)
    if (node->NameMatches(name)) return node;
  return nullptr;
}

TXpRef<TXpNode> TXpNamedNodeMap::GetNamedItemNS(const WideString& namespaceURI, const WideString& localName) const {
  // With no URI, nodes match on name alone. Otherwise both URI and local name must match, compared
  // as ASCII text without case when the first node's document ignores case.
  if (namespaceURI.empty()) {
    for (TXpNode* node : fNodes)
      if (node->NameMatches(localName)) return TXpRef<TXpNode>::Share(node);
    return nullptr;
  }
  if (fNodes.empty()) return nullptr;
  const TXpDocument* document = fNodes.front()->OwnerDocument();
  const bool ignoreCase = document && document->IgnoreCase();
  for (TXpNode* node : fNodes) {
    const WideString uri = node->NamespaceURI();
    const WideString local = node->LocalName();
    if ((uri == namespaceURI && local == localName) ||
        (ignoreCase && XpSameAsciiText(uri, namespaceURI) && XpSameAsciiText(local, localName)))
      return TXpRef<TXpNode>::Share(node);
  }
  return nullptr;
}

TXpRef<TXpNode> TXpNamedNodeMap::RemoveNamedItem(const WideString& name) {
  // Only the first node with a matching name is taken out.
  for (std::size_t i = 0; i < fNodes.size(); ++i)
    if (fNodes[i]->NameMatches(name)) return TakeOut(fNodes, i, this);
  return nullptr;
}

TXpRef<TXpNode> TXpNamedNodeMap::RemoveNamedItemNS(const WideString& namespaceURI, const WideString& name) {
  if (namespaceURI.empty()) return nullptr;
  for (std::size_t i = 0; i < fNodes.size(); ++i) {
    TXpNode* node = fNodes[i];
    // A node also matches when NameMatches(name) is true, whatever its namespace URI.
    if ((node->NamespaceURI() == namespaceURI && node->LocalName() == name) || node->NameMatches(name))
      return TakeOut(fNodes, i, this);
  }
  return nullptr;
}

TXpRef<TXpNode> TXpNamedNodeMap::SetNamedItem(TXpNode* node) {
  if (!node) XpAssertFailed("a map takes no null node");
  // A node this map holds already may be set again: it moves to the end.
  const bool held = IndexOf(node) >= 0;
  if (!held) CheckTaken(node, nullptr);
  // Held across the removal, in case the node removed is this very one.
  TXpRef<TXpNode> keep = TXpRef<TXpNode>::Share(node);
  TXpRef<TXpNode> removed = RemoveNamedItem(node->NodeName());
  if (held && removed.get() != node) Delete(IndexOf(node));
  InsertInto(fNodes, Length(), node);
  // RemoveNamedItem cleared the parent of any node it took out, so the parent is set again here.
  NoteTaken(node);
  return removed;
}

void TXpNamedNodeMap::SetOwnerDocument(TXpDocument* document) {
  for (TXpNode* node : fNodes) node->SetOwnerDocument(document);
}

std::unique_ptr<TXpNamedNodeMap> TXpNamedNodeMap::Clone() const {
  auto copy = std::make_unique<TXpNamedNodeMap>();
  // The new map has no holder and takes the clones through Hold without checks; a null clone is
  // skipped. When each `clone` handle goes away, the map's reference is left as the only one.
  for (const TXpNode* node : fNodes)
    if (TXpRef<TXpNode> clone = node->CloneNode(true)) copy->Hold(clone);
  return copy;
}
