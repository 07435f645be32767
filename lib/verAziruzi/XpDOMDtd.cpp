/*
 * Creates the DTD's declaration nodes and links a document type to its external subset. Each
 * factory on a document type, element declaration or element group checks the name or range it is
 * given, makes the node in the caller's owner document and returns it with no parent.
 * SetExternalDTD makes the subset a child-like node of this type through its parent link, and the
 * destructor undoes that link. Descendant searches on a document type also reach into that subset.
 * Each CloneSelf copies the class's own fields, and the external subset is copied only by a deep
 * clone.
 */
#include "lib/verAziruzi/XpDOMDtd.h"

#include "lib/verAziruzi/XpDOMDocument.h"

namespace {

// Only an empty name is rejected here; no other characters are checked.
void CheckDeclaredName(const WideString& name) {
  if (name.empty()) XpRaiseDOM(ecInvalidNameErr);
}

// A new declaration node of class T in the owner document of `maker`.
template <class T>
TXpRef<T> MakeDeclaration(const TXpNode* maker, const WideString& name) {
  // The node comes back without a parent: nothing here inserts it into the declaring node's
  // children.
  TXpRef<T> node = T::Create();
  node->SetOwnerDocument(maker->OwnerDocument());
  node->SetNodeName(name);
  return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXpDocumentType

// The external subset names this node as its parent, so that the ring checks
// of the tree operations see it. It has that one place and no subset of its
// own: a type that holds this one, or names one, would make a ring or an
// endless chain.
void TXpDocumentType::SetExternalDTD(TXpDocumentType* dtd) {
  // Setting the same subset again must stop here: that subset's parent is already this node, so
  // the check below would raise on it.
  if (dtd == fExternalDTD.get()) return;
  if (dtd) {
    const TXpNode* parent = ParentNode();
    // True when this type is itself some type's or conditional section's external subset. Both
    // node types are document types, so the cast holds.
    const bool isSubset = parent && (parent->NodeType() == DOCUMENT_TYPE_NODE || parent->NodeType() == DTD_CONDITIONAL_NODE) &&
                          static_cast<const TXpDocumentType*>(parent)->ExternalDTD() == this;
    if (isSubset || dtd->ParentNode() || dtd->ExternalDTD()) XpRaiseDOM(ecHierarchyRequestErr);
    // Walks from this node up to the root, raising if the new subset is this node or one of its
    // ancestors.
    for (const TXpNode* up = this; up; up = up->ParentNode())
      if (up == dtd) XpRaiseDOM(ecHierarchyRequestErr);
  }
  // The old subset's parent link is cleared before the reference to it is dropped, so it never
  // names a parent that no longer holds it.
  if (fExternalDTD) fExternalDTD->SetParentNode(nullptr);
  fExternalDTD = TXpRef<TXpDocumentType>::Share(dtd);
  if (dtd) dtd->SetParentNode(this);
}

TXpDocumentType::~TXpDocumentType() {
  // Only a link that still names this node is cleared; a subset since moved to another type keeps
  // its new parent.
  if (fExternalDTD && fExternalDTD->ParentNode() == this) fExternalDTD->SetParentNode(nullptr);
}

TXpRef<TXpDTDElement> TXpDocumentType::CreateDTDElement(const WideString& name, int contentType) {
  CheckDeclaredName(name);
  // The same 0 to 4 range as SetContentType, checked before any node is made, so a bad value
  // leaves nothing behind.
  if (contentType < 0 || contentType > 4) XpRaiseDOM(ecInvalidParamErr);
  TXpRef<TXpDTDElement> element = MakeDeclaration<TXpDTDElement>(this, name);
  element->SetContentType(contentType);
  return element;
}

TXpRef<TXpDTDAttlist> TXpDocumentType::CreateDTDAttlist(const WideString& name) {
  CheckDeclaredName(name);
  return MakeDeclaration<TXpDTDAttlist>(this, name);
}

TXpRef<TXpDTDEntity> TXpDocumentType::CreateDTDEntity(const WideString& name) {
  CheckDeclaredName(name);
  return MakeDeclaration<TXpDTDEntity>(this, name);
}

TXpRef<TXpDTDNotation> TXpDocumentType::CreateDTDNotation(const WideString& name) {
  CheckDeclaredName(name);
  return MakeDeclaration<TXpDTDNotation>(this, name);
}

TXpRef<TXpDTDConditional> TXpDocumentType::CreateDTDConditional(int condType) {
  // A conditional section has an empty name, and condType is stored without a range check.
  TXpRef<TXpDTDConditional> section = MakeDeclaration<TXpDTDConditional>(this, {});
  section->SetCondType(condType);
  return section;
}

std::unique_ptr<TXpNodeList> TXpDocumentType::GetDescendantsByType(int type, const WideString& name) const {
  std::unique_ptr<TXpNodeList> list = TXpNode::GetDescendantsByType(type, name);
  // Matches in the external subset are appended after this node's own, starting from the subset's
  // first child.
  if (fExternalDTD) GatherDescendants(*list, fExternalDTD->FirstChild(), type, name);
  return list;
}

void TXpDocumentType::CopyTypeFieldsTo(TXpDocumentType& copy, bool deep) const {
  CopyCommonTo(copy);
  // The external flag is copied, overriding the value the copy was created with.
  copy.SetFlag(kExternalDTD, IsExternalDTD());
  copy.fPublicID = fPublicID;
  copy.fSystemID = fSystemID;
  // Only a deep clone gets an external subset: a deep copy of it, attached through SetExternalDTD,
  // so the copy becomes its parent.
  if (deep && fExternalDTD) copy.SetExternalDTD(TXpRef<TXpDocumentType>::Downcast(fExternalDTD->CloneNode(true)));
}

TXpRef<TXpNode> TXpDocumentType::CloneSelf(bool deep) const {
  // Created as internal; CopyTypeFieldsTo then sets the real flag.
  TXpRef<TXpDocumentType> copy = Create(false);
  CopyTypeFieldsTo(*copy, deep);
  return copy;
}

TXpRef<TXpNode> TXpDTDConditional::CloneSelf(bool deep) const {
  TXpRef<TXpDTDConditional> copy = Create();
  CopyTypeFieldsTo(*copy, deep);
  // The condition type is set after the shared fields, which do not include it.
  copy->fCondType = fCondType;
  return copy;
}

// ---------------------------------------------------------------------------
// Element declarations and content models

void TXpDTDElement::SetContentType(int type) {
  // Range 0 to 4, as listed on the declaration.
  if (type < 0 || type > 4) XpRaiseDOM(ecInvalidParamErr);
  fContentType = type;
}

TXpRef<TXpDTDElementGroup> TXpDTDElement::CreateDTDElementGroup() {
  return MakeDeclaration<TXpDTDElementGroup>(this, {});
}

// The content type is the only field of its own; the deep flag is not used.
TXpRef<TXpNode> TXpDTDElement::CloneSelf(bool) const {
  TXpRef<TXpDTDElement> copy = CloneCommon<TXpDTDElement>();
  copy->fContentType = fContentType;
  return copy;
}

TXpRef<TXpDTDElementGroup> TXpDTDElementGroup::CreateDTDElementGroup() {
  return MakeDeclaration<TXpDTDElementGroup>(this, {});
}

TXpRef<TXpDTDElementContent> TXpDTDElementGroup::CreateDTDElementContent(const WideString& name, int occurs,
                                                                         int relation) {
  // Occurs and relation are stored unchecked, and the name may be empty.
  TXpRef<TXpDTDElementContent> leaf = MakeDeclaration<TXpDTDElementContent>(this, name);
  leaf->SetOccurs(occurs);
  leaf->SetRelation(relation);
  return leaf;
}

TXpRef<TXpNode> TXpDTDElementGroup::CloneSelf(bool) const {
  TXpRef<TXpDTDElementGroup> copy = CloneCommon<TXpDTDElementGroup>();
  // Copies occurs and relation, the two fields every particle has.
  CopyParticleTo(*copy);
  return copy;
}

TXpRef<TXpNode> TXpDTDElementContent::CloneSelf(bool) const {
  TXpRef<TXpDTDElementContent> copy = CloneCommon<TXpDTDElementContent>();
  CopyParticleTo(*copy);
  return copy;
}

// ---------------------------------------------------------------------------
// Attribute lists

TXpRef<TXpDTDAttDefinition> TXpDTDAttlist::CreateDTDAttDefinition(const WideString& name, int attType,
                                                                  const std::vector<WideString>* enumeration,
                                                                  int defaultType, const WideString& defaultValue) {
  // Checked before the node is made, so an empty name creates nothing.
  CheckDeclaredName(name);
  TXpRef<TXpDTDAttDefinition> definition = MakeDeclaration<TXpDTDAttDefinition>(this, name);
  definition->SetAttType(attType);
  definition->SetEnumeration(enumeration);
  definition->SetDefaultType(defaultType);
  definition->SetDefaultValue(defaultValue);
  // id() searches the attribute declared of type ID, not whichever came last.
  if (attType == 2 && OwnerDocument()) OwnerDocument()->SetIdAttribute(name);
  return definition;
}

TXpRef<TXpNode> TXpDTDAttlist::CloneSelf(bool) const { return CloneCommon<TXpDTDAttlist>(); }

void TXpDTDAttDefinition::SetEnumeration(const std::vector<WideString>* names) {
  // The list is copied, so the caller keeps its own vector; null drops any list the definition
  // had.
  if (names)
    fEnumeration = std::make_unique<std::vector<WideString>>(*names);
  else
    fEnumeration.reset();
}

TXpRef<TXpNode> TXpDTDAttDefinition::CloneSelf(bool) const {
  TXpRef<TXpDTDAttDefinition> copy = CloneCommon<TXpDTDAttDefinition>();
  // The default value is not set here; it is the node value.
  copy->fAttType = fAttType;
  copy->fDefaultType = fDefaultType;
  // A definition without an enumeration clones to one with an empty list.
  if (fEnumeration) *copy->fEnumeration = *fEnumeration;
  return copy;
}

// ---------------------------------------------------------------------------
// Entities and notations

TXpRef<TXpNode> TXpDTDEntity::CloneSelf(bool) const {
  TXpRef<TXpDTDEntity> copy = CloneCommon<TXpDTDEntity>();
  // The parameter-entity flag lives in the node's flag bits, not in a field of this class.
  copy->SetIsPE(IsPE());
  copy->fNotationName = fNotationName;
  copy->fPublicID = fPublicID;
  copy->fSystemID = fSystemID;
  return copy;
}

TXpRef<TXpNode> TXpDTDNotation::CloneSelf(bool) const {
  TXpRef<TXpDTDNotation> copy = CloneCommon<TXpDTDNotation>();
  copy->fPublicID = fPublicID;
  copy->fSystemID = fSystemID;
  return copy;
}
