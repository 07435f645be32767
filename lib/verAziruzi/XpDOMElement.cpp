/*
 * Implements an element's attributes, namespace bindings, child creation and searches, and its
 * copying. Attributes live in a named map and name their element through their parent link.
 * PutAttribute is the one path that sets that link, adds the attribute to the map and records an
 * xmlns declaration, and every setter runs its checks and removes any replaced attribute before
 * calling it. Namespace bindings are kept in a second map of prefix to URI nodes, which
 * ResolveNSPrefix and UndeclaredNamespaces consult. The searches walk descendants or direct
 * children, and some of them match names without regard to ASCII case when the owner document asks
 * for it.
 */
#include "lib/verAziruzi/XpDOMElement.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "lib/verAziruzi/XpDOMCharData.h"
#include "lib/verAziruzi/XpDOMDocument.h"
#include "lib/verAziruzi/XpParser.h"

namespace {

// Everything after the first colon, so "a:b:c" gives "b:c", and a name without a colon is its own
// local name.
std::u16string_view LocalNameOf(const TXpNode* node) {
  std::u16string_view name = node->NodeName();
  const std::size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

// A name without a colon has an empty prefix, and so does ":x".
std::u16string_view PrefixOfName(std::u16string_view name) {
  const std::size_t colon = name.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view() : name.substr(0, colon);
}

std::u16string_view PrefixOf(const TXpNode* node) { return PrefixOfName(node->NodeName()); }

// The part before ":*" of a name such as "h:*", or nothing.
bool PrefixPattern(std::u16string_view name, std::u16string_view& prefix) {
  const std::size_t mark = name.find(u":*");
  if (mark == std::u16string_view::npos) return false;
  prefix = name.substr(0, mark);
  return true;
}

// A node without an owner document never ignores case.
bool IgnoresCase(const TXpNode* node) {
  return node->OwnerDocument() && node->OwnerDocument()->IgnoreCase();
}

}  // namespace

// Parses an optional sign and then a decimal number, or a hex one after "$", "x" or "0x". Only
// leading spaces and tabs are skipped, so trailing blanks fail. On failure, value is left at 0.
bool XpReadWholeNumber(std::u16string_view text, int& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // A lone sign or prefix such as "0x" has no digits and fails.
  if (i >= text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    magnitude = magnitude * base + digit;
    // The limit is 2147483648 rather than INT_MAX so that "-2147483648" parses; "2147483648"
    // passes this test and fails the next one.
    if (magnitude > std::int64_t{2147483648}) return false;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  // "+2147483648" and "$80000000" end here, while "-$80000000" gives INT_MIN.
  if (signedValue > 2147483647) return false;
  value = static_cast<int>(signedValue);
  return true;
}

// ---------------------------------------------------------------------------
// TXpAttribute

void TXpAttribute::SetOwnerElement(TXpNode* element) { SetParentNode(element); }

void TXpElement::ClearOwnerElement(TXpNode* attribute, const TXpNode* element) {
  // The parent link is cleared only if it still names this element, so an attribute already moved
  // to another element keeps its owner.
  if (attribute && attribute->ParentNode() == element) static_cast<TXpAttribute*>(attribute)->SetOwnerElement(nullptr);
}

TXpRef<TXpNode> TXpAttribute::CloneSelf(bool) const {
  TXpRef<TXpAttribute> copy = CloneCommon<TXpAttribute>();
  // The specified flag is not among the common fields, so it is copied separately.
  copy->SetSpecified(Specified());
  return copy;
}

// ---------------------------------------------------------------------------
// TXpElement: attributes

WideString TXpElement::GetAttribute(const WideString& name) const {
  const TXpNamedNodeMap* attributes = Attributes();
  if (!attributes) return {};
  const TXpNode* attribute = attributes->GetNamedItem(name);
  if (!attribute) return {};
  // A non-empty value, or one with no children to look in, is the answer.
  if (!attribute->NodeValue().empty() || !attribute->HasChildNodes()) return attribute->NodeValue();
  const TXpNodeVector& children = attribute->ChildNodes()->Nodes();
  // With an empty value and children, the last child whose name equals the attribute's name
  // supplies the value.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->NodeName() == name) return (*it)->NodeValue();
  return {};
}

int TXpElement::GetAttributeInt(const WideString& name) const {
  const WideString text = GetAttribute(name);
  // A missing or empty attribute reads as 0, not as an error; any other text must parse fully or
  // an exception names the attribute and the element.
  if (text.empty()) return 0;
  int value;
  if (!XpReadWholeNumber(text, value)) throw EXpException(XpFormatMessage(xpmAttributeNotInteger, {name, NodeName()}));
  return value;
}

TXpAttribute* TXpElement::GetAttributeNode(const WideString& name) const {
  const TXpNamedNodeMap* attributes = Attributes();
  return attributes ? static_cast<TXpAttribute*>(attributes->GetNamedItem(name)) : nullptr;
}

bool TXpElement::HasAttribute(const WideString& name) const { return GetAttributeNode(name) != nullptr; }

void TXpElement::NoteNamespaceAttribute(const TXpAttribute* attribute) {
  // For "xmlns:h" with value "urn:x", a binding node named "h" with value "urn:x" joins the
  // namespace list.
  if (PrefixOf(attribute) == u"xmlns") {
    TXpRef<TXpAttribute> declaration = TXpAttribute::Create();
    declaration->SetNodeName(LocalNameOf(attribute));
    declaration->SetNodeValue(attribute->NodeValue());
    EnsureNamespaceList().Hold(declaration);
  } else if (attribute->NodeName() == u"xmlns") {
    SetDefaultnamespace(attribute->NodeValue());
    SetDeclaresDefaultNamespace(true);
  }
}

// A declaration removed takes its binding with it.
void TXpElement::ForgetNamespaceAttribute(const TXpNode* attribute) {
  if (!attribute) return;
  // Removing "xmlns" clears the default namespace this element declared.
  if (attribute->NodeName() == u"xmlns") {
    SetDefaultnamespace(WideString());
    SetDeclaresDefaultNamespace(false);
  } else if (attribute->Prefix() == u"xmlns") {
    if (TXpNamedNodeMap* declarations = NamespaceList())
      while (TXpRef<TXpNode> old = declarations->RemoveNamedItem(attribute->LocalName())) old.Reset();
  }
}

void TXpElement::DeclareNamespace(const WideString& prefix, const WideString& uri) {
  // Empty, reserved or already-effective bindings add nothing. For example, "h" already resolving
  // to "urn:x" here or above makes this call a no-op.
  if (prefix.empty() || uri.empty() || prefix == u"xml" || prefix == u"xmlns" || ResolveNSPrefix(prefix) == uri) return;
  TXpRef<TXpAttribute> declaration = TXpAttribute::Create();
  declaration->SetNodeName(prefix);
  declaration->SetNodeValue(uri);
  // The nearest declaration is the one found first.
  TXpNamedNodeMap& declarations = EnsureNamespaceList();
  // An older binding of the prefix on this element is replaced, so the map keeps one per prefix.
  if (TXpRef<TXpNode> old = declarations.RemoveNamedItem(prefix)) old.Reset();
  declarations.Hold(declaration);
}

// Lists the bindings this element holds that no xmlns attribute on it spells out: each prefix at
// most once, then the default namespace when it differs from the one inherited from an element
// parent.
std::vector<std::pair<WideString, WideString>> TXpElement::UndeclaredNamespaces() const {
  std::vector<std::pair<WideString, WideString>> missing;
  const TXpNamedNodeMap* declarations = NamespaceList();
  if (!declarations && !DeclaresDefaultNamespace()) return missing;
  const TXpNamedNodeMap* attributes = Attributes();
  // Matches the exact attribute name, so "xmlns:h" must appear literally.
  auto declaredByAttribute = [attributes](const WideString& name) {
    if (!attributes) return false;
    for (const TXpNode* attribute : attributes->Nodes())
      if (attribute->NodeName() == name) return true;
    return false;
  };
  if (declarations)
    for (const TXpNode* declaration : declarations->Nodes()) {
      const WideString& prefix = declaration->NodeName();
      if (prefix.empty() || declaredByAttribute(u"xmlns:" + prefix)) continue;
      if (std::any_of(missing.begin(), missing.end(), [&](const auto& known) { return known.first == prefix; }))
        continue;
      missing.emplace_back(prefix, declaration->NodeValue());
    }
  if (DeclaresDefaultNamespace() && !declaredByAttribute(u"xmlns")) {
    const TXpNode* parent = ParentNode();
    const WideString inherited =
        parent && parent->NodeType() == ELEMENT_NODE ? parent->ResolveNSPrefix(WideString()) : WideString();
    // An empty prefix in the result stands for the default namespace.
    if (inherited != Defaultnamespace()) missing.emplace_back(WideString(), Defaultnamespace());
  }
  return missing;
}

// An attribute has one place: another element's map, or any child list, keeps
// it. Setting it again where it already is, is allowed.
void TXpElement::CheckNotInUse(const TXpAttribute* attribute) const {
  // A null attribute is an invalid parameter, not a no-op.
  if (!attribute) XpRaiseDOM(ecInvalidParamErr);
  const TXpNode* holder = attribute->ParentNode();
  if (!holder) return;
  // Already in this element's own map: setting it again is a replacement of itself.
  if (holder == this && Attributes() && Attributes()->IndexOf(attribute) >= 0) return;
  // Any other holder that keeps the node in place, such as another element's map or a child list,
  // makes it in use.
  if (holder->HoldsInPlace(attribute)) XpRaiseDOM(ecInuseAttributeErr);
}

// An attribute may hold children: this element must not be one of them, or
// the attribute would stand above its own element.
void TXpElement::CheckNotAbove(const TXpAttribute* attribute) const {
  // Without children, an attribute cannot be an ancestor of this element.
  if (!attribute->HasChildNodes()) return;
  for (const TXpNode* up = this; up; up = up->ParentNode())
    if (up == attribute) XpRaiseDOM(ecHierarchyRequestErr);
}

void TXpElement::PutAttribute(TXpAttribute* attribute) {
  // The owner is set first; then the attribute goes into the map, and only then is any namespace
  // declaration it carries recorded.
  attribute->SetOwnerElement(this);
  EnsureAttributes().Hold(attribute);
  NoteNamespaceAttribute(attribute);
}

void TXpElement::SetAttribute(const WideString& name, const WideString& value) {
  XpCheckXmlName(name);
  TXpNamedNodeMap& attributes = EnsureAttributes();
  // The replaced attribute is detached so it no longer names this element.
  if (TXpRef<TXpNode> old = attributes.RemoveNamedItem(name)) ClearOwnerElement(old, this);
  TXpRef<TXpAttribute> attribute = TXpAttribute::Create();
  attribute->SetOwnerDocument(OwnerDocument());
  attribute->SetNodeName(name);
  attribute->SetNodeValue(value);
  PutAttribute(attribute);
}

// An attribute set again where it is leaves its place first, so that no
// lookup by name that finds another of its name leaves it in the map twice.
// Answers it, with a reference, when it was held; null otherwise.
TXpRef<TXpAttribute> TXpElement::TakeOutIfHeld(TXpAttribute* attribute) {
  TXpNamedNodeMap* attributes = Attributes();
  // IndexOf finds the object itself, not a name match.
  const int at = attributes ? attributes->IndexOf(attribute) : -1;
  if (at < 0) return nullptr;
  // The reference is taken before Delete so the caller holds the attribute while it is out of the
  // map.
  TXpRef<TXpAttribute> kept = TXpRef<TXpAttribute>::Share(attribute);
  attributes->Delete(at);
  return kept;
}

TXpRef<TXpAttribute> TXpElement::SetAttributeNode(TXpAttribute* newAttr) {
  // Both checks run before anything changes, so a raise leaves the map as it was.
  CheckNotInUse(newAttr);
  CheckNotAbove(newAttr);
  TXpRef<TXpAttribute> kept = TakeOutIfHeld(newAttr);
  // Removes any other attribute of the same name. If newAttr was the holder, it is already out,
  // and this finds nothing.
  TXpRef<TXpNode> removed = EnsureAttributes().RemoveNamedItem(newAttr->NodeName());
  ClearOwnerElement(removed, this);
  newAttr->SetOwnerDocument(OwnerDocument());
  PutAttribute(newAttr);
  // Set again where it is, it replaced itself.
  return removed ? TXpRef<TXpAttribute>::Downcast(std::move(removed)) : std::move(kept);
}

void TXpElement::SetAttributeNodes(const std::vector<TXpRef<TXpAttribute>>& attributes) {
  // A few are found faster by the search than by the set.
  if (attributes.size() <= 8) {
    for (TXpAttribute* attribute : attributes) SetAttributeNode(attribute);
    return;
  }
  // Names as NameMatches compares them, so only a name already held needs the
  // search that replaces it.
  const bool ignoreCase = OwnerDocument() && OwnerDocument()->IgnoreCase();
  const auto key = [ignoreCase](const WideString& name) {
    WideString folded = name;
    if (ignoreCase)
      for (char16_t& unit : folded) unit = XpAsciiUpper(unit);
    return folded;
  };
  // Every held name is folded once. For example, with IgnoreCase on, "Id" and "ID" both give the
  // key "ID", so a second one in the batch goes through SetAttributeNode and replaces the first.
  std::unordered_set<WideString> held;
  if (const TXpNamedNodeMap* map = Attributes())
    for (int i = 0; i < map->Length(); ++i) held.insert(key(map->Item(i)->NodeName()));
  for (TXpAttribute* attribute : attributes) {
    if (!held.insert(key(attribute->NodeName())).second) {
      SetAttributeNode(attribute);
      continue;
    }
    // A new name needs no removal search, but it still gets the same checks as SetAttributeNode.
    CheckNotInUse(attribute);
    CheckNotAbove(attribute);
    attribute->SetOwnerDocument(OwnerDocument());
    PutAttribute(attribute);
  }
}

void TXpElement::RemoveAttribute(const WideString& name) {
  // Without a map there is nothing to remove and no map is created.
  if (TXpNamedNodeMap* attributes = Attributes()) {
    TXpRef<TXpNode> removed = attributes->RemoveNamedItem(name);
    ClearOwnerElement(removed, this);
    ForgetNamespaceAttribute(removed);
  }
}

TXpRef<TXpAttribute> TXpElement::RemoveAttributeNode(const TXpAttribute* oldAttr) {
  TXpNamedNodeMap* attributes = Attributes();
  if (!attributes || !oldAttr) return nullptr;
  // The lookup is by oldAttr's name, so it removes whatever attribute holds that name here.
  TXpRef<TXpNode> removed = attributes->RemoveNamedItem(oldAttr->NodeName());
  ClearOwnerElement(removed, this);
  ForgetNamespaceAttribute(removed);
  return TXpRef<TXpAttribute>::Downcast(std::move(removed));
}

WideString TXpElement::GetAttributeNS(const WideString& namespaceURI, const WideString& localName) const {
  const TXpNamedNodeMap* attributes = Attributes();
  if (!attributes) return {};
  // Namespace URI and local name go to the map's namespace lookup unchanged.
  const TXpRef<TXpNode> attribute = attributes->GetNamedItemNS(namespaceURI, localName);
  return attribute ? attribute->NodeValue() : WideString();
}

TXpRef<TXpAttribute> TXpElement::GetAttributeNodeNS(const WideString& namespaceURI,
                                                    const WideString& localName) const {
  const TXpNamedNodeMap* attributes = Attributes();
  if (!attributes) return nullptr;
  return TXpRef<TXpAttribute>::Downcast(attributes->GetNamedItemNS(namespaceURI, localName));
}

// A prefix names one namespace on an element and below it: binding it to
// another here would move the element, its other attributes or its
// descendants that use it into that namespace.
void TXpElement::CheckPrefixBindable(const WideString& prefix, const WideString& uri) const {
  // Empty and reserved prefixes skip the check. For example, "h" bound to "urn:a" here or above
  // makes "h:x" in "urn:b" raise, while an unbound "h" or "urn:a" passes.
  if (prefix.empty() || prefix == u"xml" || prefix == u"xmlns") return;
  const WideString bound = ResolveNSPrefix(prefix);
  if (!bound.empty() && bound != uri) XpRaiseDOM(ecNamespaceErr);
}

void TXpElement::SetAttributeNS(const WideString& namespaceURI, const WideString& qualifiedName,
                                const WideString& value) {
  // Both checks come before the map is created or changed.
  XpCheckXmlName(qualifiedName);
  CheckPrefixBindable(WideString(PrefixOfName(qualifiedName)), namespaceURI);
  TXpNamedNodeMap& attributes = EnsureAttributes();
  // The map's namespace lookup finds nothing without a URI; an attribute in no
  // namespace is the one of that name, and the element has it once.
  TXpRef<TXpNode> old = namespaceURI.empty() ? attributes.RemoveNamedItem(qualifiedName)
                                             : attributes.RemoveNamedItemNS(namespaceURI, qualifiedName);
  if (old) ClearOwnerElement(old, this);
  TXpRef<TXpAttribute> attribute = TXpAttribute::Create();
  attribute->SetOwnerDocument(OwnerDocument());
  // The URI is stored through SetDefaultnamespace, which is what Defaultnamespace returns in
  // SetAttributeNodeNS.
  attribute->SetDefaultnamespace(namespaceURI);
  attribute->SetNodeName(qualifiedName);
  attribute->SetNodeValue(value);
  PutAttribute(attribute);
  // Declared after the attribute is placed. DeclareNamespace skips the empty prefix of an
  // unprefixed name and skips a binding already in effect.
  DeclareNamespace(attribute->Prefix(), namespaceURI);
}

TXpRef<TXpAttribute> TXpElement::SetAttributeNodeNS(TXpAttribute* newAttr) {
  CheckNotInUse(newAttr);
  CheckNotAbove(newAttr);
  // The URI tested and declared is the attribute's Defaultnamespace, while the removal below looks
  // up by its NamespaceURI.
  CheckPrefixBindable(newAttr->Prefix(), newAttr->Defaultnamespace());
  TXpRef<TXpAttribute> kept = TakeOutIfHeld(newAttr);
  TXpRef<TXpNode> removed = EnsureAttributes().RemoveNamedItemNS(newAttr->NamespaceURI(), newAttr->NodeName());
  ClearOwnerElement(removed, this);
  // Adopted as SetAttributeNode adopts: the attribute answers for this
  // element's document from now on.
  newAttr->SetOwnerDocument(OwnerDocument());
  PutAttribute(newAttr);
  DeclareNamespace(newAttr->Prefix(), newAttr->Defaultnamespace());
  // Returns the replaced attribute, or newAttr itself when it replaced its own place, or null.
  return removed ? TXpRef<TXpAttribute>::Downcast(std::move(removed)) : std::move(kept);
}

void TXpElement::RemoveAttributeNS(const WideString& namespaceURI, const WideString& localName) {
  if (TXpNamedNodeMap* attributes = Attributes()) {
    TXpRef<TXpNode> removed = attributes->RemoveNamedItemNS(namespaceURI, localName);
    ClearOwnerElement(removed, this);
    ForgetNamespaceAttribute(removed);
  }
}

// ---------------------------------------------------------------------------
// TXpElement: children and searches

namespace {

TXpDocument& DocumentOf(const TXpNode* node) {
  // Child creation needs a document to make nodes; without one this fails through XpAssertFailed.
  if (!node->OwnerDocument()) XpAssertFailed("the element has no owner document");
  return *node->OwnerDocument();
}

// Every element below parent, in document order, that `take` accepts.
template <class Take>
std::unique_ptr<TXpNodeList> CollectElements(const TXpNode* parent, Take take) {
  auto list = std::make_unique<TXpNodeList>();
  XpWalkDescendants(parent, [&](TXpNode* node) {
    if (node->NodeType() == ELEMENT_NODE && take(node)) list->Add(node);
    // Never stops early, so every descendant is visited.
    return TXpWalkStep::Continue;
  });
  return list;
}

}  // namespace

TXpElement* TXpElement::CreateChildElement(const WideString& name) {
  // Made by the owner document and appended as the last child; the pointer returned is that child.
  TXpRef<TXpElement> child = DocumentOf(this).CreateElement(name);
  AppendChild(child);
  return child;
}

TXpText* TXpElement::CreateChildText(const WideString& text) {
  TXpRef<TXpText> child = DocumentOf(this).CreateTextNode(text);
  AppendChild(child);
  return child;
}

TXpCDataSection* TXpElement::CreateChildCDataSection(const WideString& text) {
  TXpRef<TXpCDataSection> child = DocumentOf(this).CreateCDATASection(text);
  AppendChild(child);
  return child;
}

TXpElement* TXpElement::FindElement(const WideString& name) const {
  TXpElement* found = nullptr;
  XpWalkDescendants(this, [&](TXpNode* node) {
    // The first element the walk meets whose name matches wins, and the walk stops there; the
    // result is null if none does.
    if (node->NodeType() == ELEMENT_NODE && node->NameMatches(name)) {
      found = static_cast<TXpElement*>(node);
      return TXpWalkStep::Stop;
    }
    return TXpWalkStep::Continue;
  });
  return found;
}

std::unique_ptr<TXpNodeList> TXpElement::GetChildElementsByTagName(const WideString& name) const {
  auto list = std::make_unique<TXpNodeList>();
  std::u16string_view prefix;
  const bool byPrefix = PrefixPattern(name, prefix);
  // Only direct children are tested; "*" takes every element child, and "h:*" takes those with
  // prefix "h".
  for (TXpNode* child : ChildNodes()->Nodes())
    if (child->NodeType() == ELEMENT_NODE &&
        (name == u"*" || child->NameMatches(name) || (byPrefix && PrefixOf(child) == prefix)))
      list->Add(child);
  return list;
}

std::unique_ptr<TXpNodeList> TXpElement::GetElementsByTagNameNS(const WideString& namespaceURI,
                                                                const WideString& localName) const {
  const bool ignoreCase = IgnoresCase(this);
  std::u16string_view prefix;
  const bool byPrefix = PrefixPattern(localName, prefix);
  return CollectElements(this, [&](const TXpNode* node) {
    const std::u16string_view local = LocalNameOf(node);
    // The usual test: local name and namespace, where "*" matches anything.
    if ((localName == u"*" || local == localName) &&
        (namespaceURI == u"*" || node->NamespaceURI() == namespaceURI))
      return true;
    // With case ignored, a local name equal apart from ASCII case matches in any namespace.
    if (ignoreCase && XpSameAsciiText(local, localName)) return true;
    return byPrefix && PrefixOf(node) == prefix;
  });
}

std::unique_ptr<TXpNodeList> TXpElement::GetElementsByTagName(const WideString& name) const {
  // "*" as the URI makes this a search by local name in every namespace.
  return GetElementsByTagNameNS(u"*", name);
}

std::unique_ptr<TXpNodeList> TXpElement::GetElementsByTagNameWithAttribute(const WideString& name,
                                                                           const WideString& attribute,
                                                                           const WideString& value) const {
  const bool ignoreCase = IgnoresCase(this);
  return CollectElements(this, [&](const TXpNode* node) {
    if (name != u"*" && !node->NameMatches(name)) return false;
    const WideString own = static_cast<const TXpElement*>(node)->GetAttribute(attribute);
    // A missing attribute reads as empty, so an empty value matches elements that lack the
    // attribute.
    return own == value || (ignoreCase && XpSameAsciiText(own, value));
  });
}

std::unique_ptr<TXpNodeList> TXpElement::GetElementsWithIDs(const WideString& attribute, const WideString& ids) const {
  return GetElementsWithIDs(attribute, ids, [](const TXpNode*) {});
}

std::unique_ptr<TXpNodeList> TXpElement::GetElementsWithIDs(const WideString& attribute, const WideString& ids,
                                                            const std::function<void(const TXpNode*)>& visit) const {
  // A multiset keeps duplicate tokens, and count counts them too, so "a a" sets the stopping point
  // at 2.
  std::multiset<WideString> wanted;
  std::size_t count = 0;
  for (std::size_t i = 0; i < ids.size();) {
    while (i < ids.size() && XpIsXmlWhitespace(ids[i])) ++i;
    const std::size_t start = i;
    while (i < ids.size() && !XpIsXmlWhitespace(ids[i])) ++i;
    if (i > start) {
      wanted.insert(XpFoldCase(ids.substr(start, i - start)));
      ++count;
    }
  }
  auto list = std::make_unique<TXpNodeList>();
  // Empty or all-whitespace ids return at once, before any node is visited.
  if (count == 0) return list;
  XpWalkDescendants(this, [&](TXpNode* node) {
    // visit sees every node the walk reaches, element or not, until the walk stops.
    visit(node);
    if (node->NodeType() == ELEMENT_NODE &&
        wanted.count(XpFoldCase(static_cast<TXpElement*>(node)->GetAttribute(attribute))) > 0) {
      list->Add(node);
      // The walk stops once as many elements have been found as tokens were given. For "a b", that
      // is after the second match.
      if (static_cast<std::size_t>(list->Length()) >= count) return TXpWalkStep::Stop;
    }
    return TXpWalkStep::Continue;
  });
  return list;
}

void TXpElement::StripWhitespaceNodes(bool deep) {
  bool preserve = false;
  // The nearest xml:space attribute on this element or an element ancestor decides the start; the
  // search stops at the document node, and only "preserve" keeps whitespace.
  for (const TXpNode* node = this; node && node->NodeType() != DOCUMENT_NODE; node = node->ParentNode()) {
    if (node->NodeType() != ELEMENT_NODE) continue;
    const WideString space = static_cast<const TXpElement*>(node)->GetAttribute(u"xml:space");
    if (!space.empty()) {
      preserve = space == u"preserve";
      break;
    }
  }
  std::vector<std::pair<TXpElement*, bool>> pending{{this, preserve}};
  while (!pending.empty()) {
    auto [element, keep] = pending.back();
    pending.pop_back();
    // A copy of the child vector, because RemoveChild changes the live list while it is being
    // walked.
    const TXpNodeVector children = element->ChildNodes()->Nodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      TXpNode* child = *it;
      if (!keep && child->NodeType() == TEXT_NODE && static_cast<TXpText*>(child)->IsWhitespaceNode()) {
        element->RemoveChild(child);
        continue;
      }
      // An xsl:text element and its subtree are never stripped. Another element inherits its
      // parent's setting unless it has its own xml:space.
      if (deep && child->NodeType() == ELEMENT_NODE && child->NodeName() != u"xsl:text") {
        auto* sub = static_cast<TXpElement*>(child);
        const WideString space = sub->GetAttribute(u"xml:space");
        pending.emplace_back(sub, space.empty() ? keep : space == u"preserve");
      }
    }
  }
}

WideString TXpElement::ElementText() const {
  WideString text;
  bool first = true;
  for (const TXpNode* child : ChildNodes()->Nodes()) {
    if (child->NodeType() != TEXT_NODE && child->NodeType() != CDATA_SECTION_NODE) continue;
    // Text and CDATA children are joined with one space. For example, "a", <b/>, "c" gives "a c";
    // other nodes add nothing.
    if (!first) text += u' ';
    text += child->NodeValue();
    first = false;
  }
  return text;
}

WideString TXpElement::BaseURI() const {
  WideString base = GetAttribute(u"xml:base");
  // An empty or missing xml:base falls back to the node's inherited base.
  return base.empty() ? TXpNode::BaseURI() : base;
}

TXpRef<TXpNode> TXpElement::CloneSelf(bool) const {
  // With an owner document, the copy comes from that document's element factory, so it is of
  // whatever class the factory makes.
  TXpRef<TXpElement> copy = OwnerDocument() ? OwnerDocument()->ElementFactory()->CreateElement(NodeName())
                                            : TXpElement::Create();
  CopyCommonTo(*copy);
  copy->SetFullEndTag(FullEndTag());
  copy->SetIgnoreEndTag(IgnoreEndTag());
  // The copies of the attributes belong to the copy, so they name it as their
  // element, as every attribute held by an element does.
  if (const TXpNamedNodeMap* attributes = Attributes()) {
    TXpNamedNodeMap& copies = copy->EnsureAttributes();
    for (const TXpNode* attribute : attributes->Nodes())
      if (TXpRef<TXpNode> clone = attribute->CloneNode(true)) {
        // Each cloned attribute names the copy as its owner before the copy's map holds it.
        static_cast<TXpAttribute*>(clone.get())->SetOwnerElement(copy);
        copies.Hold(clone);
      }
  }
  if (const TXpNamedNodeMap* declarations = NamespaceList()) {
    TXpNamedNodeMap& copies = copy->EnsureNamespaceList();
    for (const TXpNode* declaration : declarations->Nodes())
      if (TXpRef<TXpNode> clone = declaration->CloneNode(true)) copies.Hold(clone);
  }
  return copy;
}
