/*
 * Decides which elements of a gpx root count as GPX's by comparing each element's prefix and
 * resolved namespace with the root's. SetRoot records the root's prefix and namespace key, and
 * must run before Local. Local accepts the root prefix in any letter case, or else asks
 * InRootNamespace. That walks up to the nearest element declaring the prefix and caches it with
 * its answer, so siblings skip the walk.
 */
#include "formats/GPXFileNamespaces.h"

#include "lib/verAziruzi/XpDOMNodeList.h"

bool TGPXNamespaces::IsRoot(const TXpNode* node) {
  if (node->NodeType() != ELEMENT_NODE) return false;
  const std::u16string_view name = node->NodeName();
  const std::size_t colon = name.rfind(u':');
  return XpSameAsciiText(colon == std::u16string_view::npos ? name : name.substr(colon + 1), u"gpx");
}

void TGPXNamespaces::SetRoot(const TXpNode* root) {
  fRootPrefix = WideString(PrefixOf(root->NodeName()));
  fRootNamespace = NamespaceKey(root, fRootPrefix);
  fCachedParent = nullptr;
}

std::u16string_view TGPXNamespaces::Local(const TXpNode* node) {
  if (node->NodeType() != ELEMENT_NODE) return {};
  const std::u16string_view name = node->NodeName();
  const std::u16string_view prefix = PrefixOf(name);
  if (!XpSameAsciiText(prefix, fRootPrefix) && !InRootNamespace(node)) return {};
  return name.substr(prefix.empty() ? 0 : prefix.size() + 1);
}

// Splits at the first colon, so "a:b:gpx" gives prefix "a", while IsRoot tests the text after the
// last colon.
std::u16string_view TGPXNamespaces::PrefixOf(std::u16string_view name) {
  const std::size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : name.substr(0, colon);
}

// An unbound prefix gets a lowercased key with a leading \x01: "GX" and "gx" both give "\x01gx",
// equal to each other but to no resolved URI.
WideString TGPXNamespaces::NamespaceKey(const TXpNode* node, std::u16string_view prefix) {
  WideString uri = node ? node->ResolveNSPrefix(WideString(prefix)) : WideString();
  if (!uri.empty() || prefix.empty()) return uri;
  WideString key = u"\x01";
  for (const char16_t c : prefix) key += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return key;
}

bool TGPXNamespaces::DeclaresItself(const TXpNode* node, std::u16string_view prefix) {
  if (prefix.empty()) return !node->Defaultnamespace().empty();
  const TXpNamedNodeMap* declarations = node->NamespaceList();
  return declarations && declarations->GetNamedItem(WideString(prefix));
}

bool TGPXNamespaces::IsElementLike(const TXpNode* node) {
  return node->NodeType() == ELEMENT_NODE || node->NodeType() == ATTRIBUTE_NODE;
}

bool TGPXNamespaces::InRootNamespace(const TXpNode* node) {
  const std::u16string_view prefix = PrefixOf(node->NodeName());
  if (DeclaresItself(node, prefix)) return NamespaceKey(node, prefix) == fRootNamespace;
  if (prefix != fCachedPrefix) {
    fCachedPrefix = prefix;
    fCachedParent = nullptr;
  }
  const TXpNode* const parent = node->ParentNode();
  const TXpNode* topElement = nullptr;
  // Stops at the first node that is neither element nor attribute, leaving topElement at the
  // highest element passed.
  for (const TXpNode* scope = parent; scope && IsElementLike(scope); scope = scope->ParentNode()) {
    if (scope == fCachedParent) return fCachedInRoot;
    if (DeclaresItself(scope, prefix)) {
      fCachedParent = scope;
      return fCachedInRoot = NamespaceKey(scope, prefix) == fRootNamespace;
    }
    topElement = scope;
  }
  // Declared nowhere above.
  const bool inRoot = NamespaceKey(parent, prefix) == fRootNamespace;
  // No ancestor declares the prefix, so the top element caches the answer for every node below it.
  if (topElement) {
    fCachedParent = topElement;
    fCachedInRoot = inRoot;
  }
  return inRoot;
}
