/*
 * Keeps a process-wide registry of element factories, builds documents and the nodes they own, and
 * adds the following and preceding axes, a node gatherer and two string routines. XpDOMInitialize
 * must run before the registry is used: it creates the list and the XPath name tables once and
 * registers the default factory. Each document picks its factory at construction and routes
 * element creation through it or, for the plain factory, through MakeNode directly. Node names are
 * interned per document, with a small recent-name table in front of a map. XpDOMFinalize frees
 * every factory still registered, then the list and the name tables.
 */
#include "lib/verAziruzi/XpDOMDocument.h"

#include <mutex>
#include <unordered_map>

#include "lib/verAziruzi/XpDOMDtd.h"
#include "lib/verAziruzi/XpPlainScan.h"
#include "lib/verAziruzi/XpDOMWriter.h"
#include "lib/verAziruzi/XpXPath.h"

// ---------------------------------------------------------------------------
// Element factories

namespace {

// Guards every read and change of gFactories below. The list is null until XpDOMInitialize and
// again after XpDOMFinalize.
std::mutex gRegistryMutex;
TXpPointerList* gFactories = nullptr;

// Takes no lock itself; every caller in this file holds gRegistryMutex and has checked that
// gFactories is not null.
TXpElementFactory* FactoryAt(int index) { return static_cast<TXpElementFactory*>(gFactories->GetPointer(index)); }

}  // namespace

TXpRef<TXpElement> TXpElementFactory::CreateElement(const WideString& name) {
  TXpRef<TXpElement> element = TXpElement::Create();
  element->SetNodeName(name);
  return element;
}

// XpDOMInitialize runs first, so the list exists before the lock is taken. The registry takes
// ownership through release(). Registering an ID twice keeps both entries, but FindFactory only
// ever finds the earlier one.
void TXpElementFactory::RegisterInstance(std::unique_ptr<TXpElementFactory> factory, const WideString& id) {
  XpDOMInitialize();
  factory->Initialize();
  factory->fID = id;
  std::lock_guard lock(gRegistryMutex);
  gFactories->Append(factory.release());
}

void TXpElementFactory::UnregisterClass(const std::type_info& type) {
  std::lock_guard lock(gRegistryMutex);
  if (!gFactories) return;
  // Walks backwards so that RemoveAt never shifts an entry not yet visited. The typeid comparison
  // is exact, so factories of derived classes stay registered.
  for (int i = gFactories->Count() - 1; i >= 0; --i) {
    TXpElementFactory* factory = FactoryAt(i);
    if (typeid(*factory) != type) continue;
    gFactories->RemoveAt(i);
    delete factory;
  }
}

TXpElementFactory* TXpElementFactory::FindFactory(const WideString& id) {
  std::lock_guard lock(gRegistryMutex);
  if (!gFactories) return nullptr;
  for (int i = 0; i < gFactories->Count(); ++i)
    if (FactoryAt(i)->ID() == id) return FactoryAt(i);
  return nullptr;
}

TXpPointerList* XpElementFactoryList() { return gFactories; }

void XpDOMInitialize() {
  {
    std::lock_guard lock(gRegistryMutex);
    if (gFactories) return;
    // The lock is released before the default factory is registered. RegisterInstance calls this
    // function and locks the same non-recursive mutex again; by then gFactories is set, so that
    // inner call returns at once.
    XpXPathCreateNameTables();
    gFactories = new TXpPointerList();
  }
  TXpElementFactory::Register<TXpElementFactory>(u"default");
}

void XpDOMFinalize() {
  TXpElementFactory::Unregister<TXpElementFactory>();
  std::lock_guard lock(gRegistryMutex);
  // Factories a program left registered go with the registry.
  if (gFactories)
    for (int i = 0; i < gFactories->Count(); ++i) delete FactoryAt(i);
  delete gFactories;
  gFactories = nullptr;
  XpXPathFreeNameTables();
}

// ---------------------------------------------------------------------------
// TXpDomImplementation

bool TXpDomImplementation::HasFeature(const WideString& feature, const WideString& version) const {
  // XML answers for versions 1.0 and 2.0, CORE only for 2.0; any other feature, or an empty
  // version, answers False.
  if (XpSameAsciiText(feature, u"XML")) return version == u"1.0" || version == u"2.0";
  return XpSameAsciiText(feature, u"CORE") && version == u"2.0";
}

TXpRef<TXpDocumentType> TXpDomImplementation::CreateDocumentType(const WideString& qualifiedName,
                                                                 const WideString& publicID,
                                                                 const WideString& systemID) const {
  TXpRef<TXpDocumentType> type = TXpDocumentType::Create(false);
  type->SetNodeName(qualifiedName);
  type->SetPublicID(publicID);
  type->SetSystemID(systemID);
  return type;
}

TXpRef<TXpDocument> TXpDomImplementation::CreateDocument(const WideString& namespaceURI,
                                                         const WideString& qualifiedName,
                                                         TXpDocumentType* documentType) const {
  TXpRef<TXpDocument> document = TXpDocument::Create();
  document->SetNodeName(qualifiedName);
  // The type's owner is forced before it is appended. The root element goes through the document's
  // CreateElement, so its name is checked and the document's factory is used. An empty qualified
  // name gives a document without an element.
  document->SetDefaultnamespace(namespaceURI);
  if (documentType) {
    document->ForceOwnerDocument(documentType);
    document->AppendChild(documentType);
  }
  if (!qualifiedName.empty()) document->AppendChild(document->CreateElement(qualifiedName));
  return document;
}

// ---------------------------------------------------------------------------
// TXpDocument

TXpDocument::TXpDocument() : TXpNode(DOCUMENT_NODE) {
  XpDOMInitialize();
  // A factory registered under XpComponentFactoryID takes precedence over the default one.
  // fPlainElements is set only when the chosen factory's dynamic type is the base class;
  // CreateParsedElement then skips the virtual call.
  fElementFactory = TXpElementFactory::FindFactory(WideString(XpComponentFactoryID));
  if (!fElementFactory) fElementFactory = TXpElementFactory::FindFactory(u"default");
  if (!fElementFactory) XpAssertFailed("no element factory is registered");
  fPlainElements = typeid(*fElementFactory) == typeid(TXpElementFactory);
  SetOwnerDocument(this);
  fXPathParser = std::make_unique<TXpXPathParser>();
}

TXpDocument::~TXpDocument() {
  RemoveAll();
  // Nodes that outlive the document keep their names: each holds its own count.
  for (auto& entry : fNames) entry.second->Release();
}

bool TXpDocument::GiveUpTree() {
  // The flag is cleared first, so a later release can queue the disposal again. The result is True
  // only when no node holds remain, meaning the document object itself may go.
  fDisposalQueued = false;
  // Someone took a reference again while this waited.
  if (RefCount() >= 1) return false;
  RemoveAll();
  return fNodeHolds == 0;
}

void TXpDocument::DropNodeHold() {
  // The last node hold going away disposes the document, but only while no outside reference is
  // left.
  if (--fNodeHolds == 0 && RefCount() < 1) XpDisposeNode(this);
}

TXpName* TXpDocument::InternName(std::u16string_view name) {
  const std::size_t size = name.size();
  // The slot is hashed from the length and three units. For "ab": 2*131 + 97*31 + 98*7 + 98 =
  // 4053, modulo the table size. An empty name always uses slot 0. A collision only replaces the
  // slot, because a hit is confirmed by comparing the text.
  const std::size_t slot =
      size == 0 ? 0 : (size * 131 + name[0] * 31u + name[size / 2] * 7u + name[size - 1]) % fRecentNames.size();
  TXpName* recent = fRecentNames[slot];
  if (!recent || recent->Text() != name) {
    auto it = fNames.find(name);
    if (it == fNames.end()) {
      auto* shared = new TXpName(name);
      // The map key is a view of the name's own text, so the key stays valid exactly as long as
      // the entry does.
      it = fNames.emplace(std::u16string_view(shared->Text()), shared).first;
    }
    recent = fRecentNames[slot] = it->second;
  }
  // Every call adds one reference, and the caller owns it.
  recent->AddRef();
  return recent;
}

namespace {

// A new node of class T owned by the document, with a name and a value.
template <class T>
TXpRef<T> MakeNode(TXpDocument* document, std::u16string_view name, const WideString& value) {
  TXpRef<T> node = T::Create();
  node->SetOwnerDocument(document);
  // An empty name or value is not set at all. Text nodes therefore get no name, and a processing
  // instruction with empty data gets no value.
  if (!name.empty()) node->SetNodeName(name);
  if (!value.empty()) node->SetNodeValue(value);
  return node;
}

}  // namespace

TXpRef<TXpElement> TXpDocument::CreateElement(const WideString& tagName) {
  // The parser calls CreateParsedElement directly and skips this name check.
  XpCheckXmlName(tagName);
  return CreateParsedElement(tagName);
}

TXpRef<TXpElement> TXpDocument::CreateParsedElement(const WideString& tagName) {
  if (fPlainElements) return MakeNode<TXpElement>(this, tagName, {});
  TXpRef<TXpElement> element = fElementFactory->CreateElement(tagName);
  element->SetOwnerDocument(this);
  element->SetNodeName(tagName);  // shared with the document's other nodes
  return element;
}

TXpRef<TXpElement> TXpDocument::CreateElementNS(const WideString& namespaceURI, const WideString& qualifiedName) {
  XpCheckXmlName(qualifiedName);
  // Unlike CreateParsedElement, this always makes a plain element through MakeNode and never asks
  // the document's factory.
  TXpRef<TXpElement> element = MakeNode<TXpElement>(this, qualifiedName, {});
  element->SetDefaultnamespace(namespaceURI);
  // A prefixed name is bound on the element itself, so that it keeps its
  // namespace wherever it goes and the writer declares it.
  const WideString prefix = element->Prefix();
  if (prefix.empty()) element->SetDeclaresDefaultNamespace(true);
  else element->DeclareNamespace(prefix, namespaceURI);
  return element;
}

TXpRef<TXpAttribute> TXpDocument::CreateAttribute(const WideString& name) {
  XpCheckXmlName(name);
  return CreateParsedAttribute(name);
}

TXpRef<TXpAttribute> TXpDocument::CreateParsedAttribute(const WideString& name) {
  return MakeNode<TXpAttribute>(this, name, {});
}

TXpRef<TXpAttribute> TXpDocument::CreateAttributeNS(const WideString& namespaceURI, const WideString& qualifiedName) {
  XpCheckXmlName(qualifiedName);
  TXpRef<TXpAttribute> attribute = MakeNode<TXpAttribute>(this, qualifiedName, {});
  // Unlike an element, the attribute declares no namespace binding.
  attribute->SetDefaultnamespace(namespaceURI);
  return attribute;
}

TXpRef<TXpEntityReference> TXpDocument::CreateEntityReference(const WideString& name) {
  XpCheckXmlName(name);
  return MakeNode<TXpEntityReference>(this, name, {});
}

TXpRef<TXpProcessingInstruction> TXpDocument::CreateProcessingInstruction(const WideString& target,
                                                                          const WideString& data) {
  // The target is only checked for emptiness, not as an XML name.
  if (target.empty()) XpRaiseDOM(ecInvalidNameErr);
  return MakeNode<TXpProcessingInstruction>(this, target, data);
}

TXpRef<TXpText> TXpDocument::CreateTextNode(const WideString& data) { return MakeNode<TXpText>(this, {}, data); }

TXpRef<TXpCDataSection> TXpDocument::CreateCDATASection(const WideString& data) {
  return MakeNode<TXpCDataSection>(this, {}, data);
}

TXpRef<TXpComment> TXpDocument::CreateComment(const WideString& data) { return MakeNode<TXpComment>(this, {}, data); }

TXpRef<TXpDocumentFragment> TXpDocument::CreateDocumentFragment() {
  return MakeNode<TXpDocumentFragment>(this, {}, {});
}

TXpRef<TXpDocumentType> TXpDocument::CreateDocumentType(const WideString& name, bool external) {
  TXpRef<TXpDocumentType> type = TXpDocumentType::Create(external);
  type->SetOwnerDocument(this);
  type->SetNodeName(name);
  return type;
}

std::unique_ptr<TXpNodeList> TXpDocument::GetElementsByTagNameNS(const WideString& namespaceURI,
                                                                 const WideString& localName) const {
  auto list = std::make_unique<TXpNodeList>();
  const TXpElement* root = DocumentElement();
  if (!root) return list;
  // There are three modes. With a namespace, "*" is a wildcard for the namespace and for the local
  // name. Without a namespace, a name such as "svg:*" takes every element whose prefix is "svg".
  // Otherwise the name is matched directly, or "*" takes every element.
  const std::size_t mark = localName.find(u":*");
  const bool byPrefix = namespaceURI.empty() && mark != WideString::npos;
  const WideString prefix = byPrefix ? localName.substr(0, mark) : WideString();
  auto take = [&](const TXpNode* node) {
    if (!namespaceURI.empty())
      return (namespaceURI == u"*" || namespaceURI == node->NamespaceURI()) &&
             (localName == u"*" || localName == node->LocalName());
    if (byPrefix) return node->Prefix() == prefix;
    return localName == u"*" || node->NameMatches(localName);
  };
  XpWalkDescendants(
      this,
      [&](TXpNode* node) {
        if (node->NodeType() == ELEMENT_NODE && take(node)) list->Add(node);
        return TXpWalkStep::Continue;
      },
      static_cast<std::size_t>(root->IndexInParent()));
  return list;
}

std::unique_ptr<TXpNodeList> TXpDocument::GetElementsByTagName(const WideString& name) const {
  return GetElementsByTagNameNS(WideString(), name);
}

TXpRef<TXpNode> TXpDocument::ImportNode(const TXpNode* node, bool deep) {
  if (!node) return nullptr;
  TXpRef<TXpNode> copy = node->CloneNode(deep);
  if (!copy) return nullptr;
  ForceOwnerDocument(copy);
  // A non-element copy needs only its new owner.
  if (copy->NodeType() != ELEMENT_NODE) return copy;
  // The copy leaves the ancestors that declared its namespaces; it takes along
  // what it and its subtree resolved through them, so that each keeps its
  // namespace wherever it is put.
  if (!copy->DeclaresDefaultNamespace()) {
    // The default namespace is resolved at the source and declared on the copy only when it is not
    // empty.
    copy->SetDefaultnamespace(node->ResolveNSPrefix(WideString()));
    copy->SetDeclaresDefaultNamespace(!copy->Defaultnamespace().empty());
  }
  // Ancestors are visited nearest first, and prefixes the copy already holds are skipped. Walking
  // stops at the first non-element ancestor, normally the document.
  for (const TXpNode* ancestor = node->ParentNode(); ancestor && ancestor->NodeType() == ELEMENT_NODE;
       ancestor = ancestor->ParentNode()) {
    const TXpNamedNodeMap* declarations = ancestor->NamespaceList();
    if (!declarations) continue;
    for (const TXpNode* declaration : declarations->Nodes()) {
      // The nearest declaration of a prefix is the one in force.
      const TXpNamedNodeMap* taken = copy->NamespaceList();
      if (taken && taken->GetNamedItem(declaration->NodeName())) continue;
      if (TXpRef<TXpNode> clone = declaration->CloneNode(false)) copy->EnsureNamespaceList().Hold(clone);
    }
  }
  return copy;
}

TXpDocumentType* TXpDocument::DocType() const {
  for (TXpNode* child : ChildNodes()->Nodes())
    if (child->NodeType() == DOCUMENT_TYPE_NODE) return static_cast<TXpDocumentType*>(child);
  return nullptr;
}

TXpElement* TXpDocument::DocumentElement() const {
  for (TXpNode* child : ChildNodes()->Nodes())
    if (child->NodeType() == ELEMENT_NODE) return static_cast<TXpElement*>(child);
  return nullptr;
}

WideString TXpDocument::XmlDTD() const {
  const TXpDocumentType* type = DocType();
  return type ? type->XmlDocument() : WideString();
}

WideString TXpDocument::LineBreakText() const {
  switch (fLineBreakMode) {
    case lbmCR: return u"\r";
    case lbmLF: return u"\n";
    // Every mode other than lbmCR and lbmLF, the default included, gives CRLF.
    default: return u"\r\n";
  }
}

// A document does not copy itself here; the result is always null.
TXpRef<TXpNode> TXpDocument::CloneSelf(bool) const { return nullptr; }

// ---------------------------------------------------------------------------
// Axes and the tree walker

TXpNode* TXpFollowingAxis::NextNode(TXpNode* node) {
  if (!node) return nullptr;
  // Only from the start node does the step skip its descendants. It takes the next sibling of the
  // start node or of its nearest ancestor that has one; after that, the order is plain document
  // order.
  if (node != StartNode()) return node->NextInDocument();
  for (const TXpNode* step = node; step; step = step->ParentNode())
    if (TXpNode* next = step->NextSibling()) return next;
  return nullptr;
}

TXpPrecedingAxis::TXpPrecedingAxis(TXpNode* startNode)
    : TXpBaseAxis(startNode), fAncestor(startNode ? startNode->ParentNode() : nullptr) {}

TXpNode* TXpPrecedingAxis::NextNode(TXpNode* node) {
  if (!node) return nullptr;
  TXpNode* previous = node->PreviousInDocument();
  // Ancestors of the start node are not preceding nodes. Each one met moves fAncestor a level up:
  // for C, the first child of B, which is the first child of A, B is skipped and fAncestor becomes
  // A.
  while (previous && previous == fAncestor) {
    fAncestor = previous->ParentNode();
    previous = previous->PreviousInDocument();
  }
  return previous;
}

void TXpTreeWalker::Gather(TXpBaseAxis* axis, const std::vector<WideString>& names, const TXpNodeFilter& filter,
                           TXpNodeList* list) {
  if (!axis || !list) return;
  // The start node itself is never gathered, and an empty filter takes every node the axis yields.
  for (TXpNode* node = axis->NextNode(axis->StartNode()); node; node = axis->NextNode(node))
    if (!filter || filter(node, names)) list->Add(node);
}

// ---------------------------------------------------------------------------
// String routines

WideString XpNormalizeSpace(const WideString& text) {
  WideString result = text;
  XpNormalizeBlanks(result);
  return result;
}

WideString XpTranslate(const WideString& text, const WideString& from, const WideString& to) {
  WideString result;
  result.reserve(text.size());
  // Each unit's first place in `from`, looked up in constant time: a search of
  // `from` for every unit of the text costs the product of their lengths.
  constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  std::unordered_map<char16_t, std::size_t> firstPlace;
  if (from.size() > 16)
    for (std::size_t k = from.size(); k-- > 0;) firstPlace[from[k]] = k;
  for (char16_t unit : text) {
    std::size_t k;
    if (from.size() > 16) {
      const auto found = firstPlace.find(unit);
      k = found == firstPlace.end() ? kAbsent : found->second;
    } else {
      k = from.find(unit);
      if (k == WideString::npos) k = kAbsent;
    }
    // A unit found in `from` beyond the length of `to` is dropped: translating "abc" from "ab" to
    // "x" gives "xc".
    if (k == kAbsent)
      result += unit;
    else if (k < to.size())
      result += to[k];
  }
  return result;
}
