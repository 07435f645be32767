// The declaration tables: entities in declaration order (the first declaration
// binds), elements with their attribute definitions, and notations, the last
// two by their names' simple case folding.

#include <unicode/uchar.h>

#include <algorithm>

#include "lib/verAziruzi/XpParser.h"

// Folds one UTF-16 unit. Non-ASCII units other than surrogates go through ICU's default case
// folding, ASCII capitals are lowered by adding 32 ('A', 0x41, becomes 'a', 0x61), and every other
// unit is returned as it is. Because it works unit by unit, characters outside the BMP are never
// folded.
char16_t XpFoldUnit(char16_t unit) {
  if (unit >= 0x80 && !XpIsSurrogateUnit(unit)) return static_cast<char16_t>(u_foldCase(unit, U_FOLD_CASE_DEFAULT));
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
  return unit;
}

// Copies the text and folds each unit in place, so the key has the same length as the name: "Name"
// and "NAME" both give "name".
WideString XpFoldCase(const WideString& text) {
  WideString folded = text;
  for (char16_t& unit : folded) unit = XpFoldUnit(unit);
  return folded;
}

template <class TRecord>
int TXpFoldedTable<TRecord>::IndexOf(const WideString& name) const {
  if (fEntries.empty()) return -1;
  auto it = fIndex.find(XpFoldCase(name));
  return it == fIndex.end() ? -1 : it->second;
}

template <class TRecord>
int TXpFoldedTable<TRecord>::FindOrAdd(const WideString& name) {
  WideString folded = XpFoldCase(name);
  auto [it, added] = fIndex.try_emplace(folded, Count());
  if (added) fEntries.push_back(Entry{std::move(folded), name, std::make_unique<TRecord>()});
  return it->second;
}

// Explicit instantiations for the three record types whose table methods are defined in this file.
template class TXpFoldedTable<TXpAttributeInfo>;
template class TXpFoldedTable<TXpElementInfo>;
template class TXpFoldedTable<TXpNotationInfo>;

// Every call drops the cached Defaulted() list, even when the definition is then ignored; the
// attribute table is created on the first definition.
void TXpElementInfo::SetAttribute(const WideString& sName, std::unique_ptr<TXpAttributeInfo> oAttrInfo) {
  fDefaultedKnown = false;
  if (!fAttributeList) fAttributeList = std::make_unique<TXpFoldedTable<TXpAttributeInfo>>();
  // XML binds an attribute by its first definition: later ones, and those whose
  // names differ only in letter case, are dropped.
  if (fAttributeList->IndexOf(sName) >= 0) return;
  // The IndexOf check above means this always adds, so the new entry's default record is replaced
  // by the given one.
  int index = fAttributeList->FindOrAdd(sName);
  (*fAttributeList)[index].Record = std::move(oAttrInfo);
}

// Returns the indexes of the attributes that have a default, sorted by folded name rather than by
// declaration order, and caches them until the next SetAttribute. For example, defaults on "b"
// (index 0) and "A" (index 1) give [1, 0]. An element without an attribute table gets an empty
// list.
const std::vector<int>& TXpElementInfo::Defaulted() {
  if (!fDefaultedKnown) {
    fDefaulted.clear();
    for (int i = 0; fAttributeList && i < fAttributeList->Count(); ++i)
      if ((*fAttributeList)[i].Record->HasDefault()) fDefaulted.push_back(i);
    std::sort(fDefaulted.begin(), fDefaulted.end(),
              [this](int a, int b) { return (*fAttributeList)[a].Folded < (*fAttributeList)[b].Folded; });
    fDefaultedKnown = true;
  }
  return fDefaulted;
}

// ---------------------------------------------------------------------------
// Entities

namespace {

// Up to this many entities (the predefined five and a few more) are found by a
// linear search; beyond, by the name indexes.
constexpr std::size_t kLinearEntities = 16;

// Reads one string member of the entity at index through a pointer-to-member; a negative index
// gives an empty string, so each getter below returns empty for an undeclared name.
template <class TField>
WideString EntityField(const std::vector<std::pair<WideString, TXpEntityInfo>>& table, int index, TField field) {
  return index < 0 ? WideString() : table[static_cast<std::size_t>(index)].second.*field;
}

}  // namespace

// Up to kLinearEntities entries it scans in declaration order and returns the first exact-case
// match of name and kind. Past that it uses the per-kind maps, which AddEntity fills with each
// name's first index, so both paths give the same answer.
int TXpParser::FindEntity(const WideString& sName, bool bParameter) const {
  if (FEntityInfo.size() <= kLinearEntities) {
    for (std::size_t i = 0; i < FEntityInfo.size(); ++i)
      if (FEntityInfo[i].first == sName && FEntityInfo[i].second.IsParameterEntity == bParameter)
        return static_cast<int>(i);
    return -1;
  }
  const auto& index = bParameter ? fFirstParameterEntity : fFirstGeneralEntity;
  auto it = index.find(sName);
  return it == index.end() ? -1 : it->second;
}

// Only general entities are searched: AddUnparsedEntity, the only adder given a notation, always
// adds general entities.
WideString TXpParser::GetEntityNotation(const WideString& sName) const {
  return EntityField(FEntityInfo, FindEntity(sName, false), &TXpEntityInfo::NotationName);
}

WideString TXpParser::GetEntityPublicId(const WideString& sName, bool bParameter) const {
  return EntityField(FEntityInfo, FindEntity(sName, bParameter), &TXpEntityInfo::PublicId);
}

WideString TXpParser::GetEntitySystemId(const WideString& sName, bool bParameter) const {
  return EntityField(FEntityInfo, FindEntity(sName, bParameter), &TXpEntityInfo::SystemId);
}

// An undeclared name gives xpecUndeclared instead of a stored class.
int TXpParser::GetEntityClass(const WideString& sName, bool bParameter) const {
  int index = FindEntity(sName, bParameter);
  return index < 0 ? xpecUndeclared : FEntityInfo[static_cast<std::size_t>(index)].second.EntityClass;
}

WideString TXpParser::GetEntityValue(const WideString& sName, bool bParameter) const {
  return EntityField(FEntityInfo, FindEntity(sName, bParameter), &TXpEntityInfo::Value);
}

void TXpParser::AddEntity(const WideString& sName, int wClass, bool bPeFlag, const WideString& sPublicId,
                          const WideString& sSystemId, const WideString& sValue, const WideString& sNotationName) {
  // The first declaration of a name binds, each kind in its own name space.
  if (FindEntity(sName, bPeFlag) >= 0) return;
  // Room for 8 entries on the first add covers the five predefined entities without regrowing.
  if (FEntityInfo.empty()) FEntityInfo.reserve(8);
  TXpEntityInfo& info = FEntityInfo.emplace_back(sName, TXpEntityInfo{}).second;
  info.EntityClass = wClass;
  info.IsParameterEntity = bPeFlag;
  info.PublicId = sPublicId;
  info.SystemId = sSystemId;
  info.Value = sValue;
  info.NotationName = sNotationName;
  // Only non-internal entities record the declaring resource; ResolveExternalEntity reads it to
  // resolve relative identifiers.
  if (wClass != xpecInternal) info.Base = CurrentResourceBase();
  if (FEntityInfo.size() <= kLinearEntities) return;
  // The indexes take every entity when the table first outgrows the linear
  // search, then each new one; the first entity of a name keeps its place.
  const std::size_t from = FEntityInfo.size() == kLinearEntities + 1 ? 0 : FEntityInfo.size() - 1;
  // For example, adding the 17th entity indexes entries 0 to 16, and adding the 18th indexes only
  // entry 17.
  for (std::size_t i = from; i < FEntityInfo.size(); ++i) {
    const auto& [name, entity] = FEntityInfo[i];
    (entity.IsParameterEntity ? fFirstParameterEntity : fFirstGeneralEntity).try_emplace(name, static_cast<int>(i));
  }
}

void TXpParser::AddInternalEntity(const WideString& sName, const WideString& sValue, bool bPeFlag) {
  AddEntity(sName, xpecInternal, bPeFlag, {}, {}, sValue, {});
}

void TXpParser::AddExternalEntity(const WideString& sName, const WideString& sPublicId, const WideString& sSystemId,
                                  bool bPeFlag) {
  AddEntity(sName, xpecExternal, bPeFlag, sPublicId, sSystemId, {}, {});
}

void TXpParser::AddUnparsedEntity(const WideString& sName, const WideString& sPublicId, const WideString& sSystemId,
                                  const WideString& sNotationName) {
  AddEntity(sName, xpecUnparsed, false, sPublicId, sSystemId, {}, sNotationName);
}

// Because these five are added first, later declarations of the same names in a document are
// dropped by AddEntity's first-binds rule. Their values are written as numeric character
// references.
void TXpParser::InitPredefinedEntities() {
  ResetDataBuffer();
  AddInternalEntity(u"amp", u"&#38;", false);
  AddInternalEntity(u"lt", u"&#60;", false);
  AddInternalEntity(u"gt", u"&#62;", false);
  AddInternalEntity(u"apos", u"&#39;", false);
  AddInternalEntity(u"quot", u"&#34;", false);
}

// Pending character data is flushed before the input switches. OnResolveEntity may replace the
// identifier, which starts as the system id. If the identifier comes back empty, nothing is opened
// and sValue stays empty, although FHasExternals is still set.
void TXpParser::ResolveExternalEntity(const WideString& sName, const WideString& sPublicId,
                                      const WideString& sSystemId, bool bParameter, WideString& sValue) {
  FlushCharData();
  sValue.clear();
  FHasExternals = true;
  WideString identifier = sSystemId;
  if (OnResolveEntity) OnResolveEntity(this, sName, sPublicId, sSystemId, identifier);
  if (identifier.empty()) return;
  // Each opening counts, and then every character read from the file: the same
  // file referenced over and over is text the references add.
  ChargeExpansion(kXpEntityOpeningCharge, sName);
  // A relative name is read against the resource that declared the entity, not
  // the one that refers to it.
  const int index = FindEntity(sName, bParameter);
  // If the entity is not found, relative names are resolved against the current resource.
  const TXpBaseDirContext* base =
      index >= 0 ? FEntityInfo[static_cast<std::size_t>(index)].second.Base.get() : CurrentResource();
  // The new input's filter gets the entity name and the parser's shared expansion budget, so the
  // characters it reads are charged there.
  PushExternalInput(identifier, base);
  FFilter->EntityName = sName;
  FFilter->SetBudget(&fExpansion);
}

// ---------------------------------------------------------------------------
// Elements, attributes and notations

int TXpParser::IndexOfElement(const WideString& sName) const { return FElementInfo.IndexOf(sName); }

// Finds or creates the element by its folded name. An undeclared content type or an empty model
// leaves the stored value as it is, so an attribute-list declaration can create the entry without
// erasing the element declaration, whichever comes first.
int TXpParser::SetElementInfo(const WideString& sName, int wContentType, const WideString& sContentModel) {
  int index = FElementInfo.FindOrAdd(sName);
  TXpElementInfo& info = *FElementInfo[index].Record;
  if (wContentType != xpctUndeclared) info.ContentType = wContentType;
  if (!sContentModel.empty()) info.ContentModel = sContentModel;
  return index;
}

// A negative index, as IndexOfElement gives for an unknown name, yields xpctUndeclared.
int TXpParser::GetElementContentType(int index) const {
  return index < 0 ? xpctUndeclared : FElementInfo[index].Record->ContentType;
}

TXpFoldedTable<TXpAttributeInfo>* TXpParser::GetElementAttributes(int index) {
  return index < 0 ? nullptr : FElementInfo[index].Record->AttributeList();
}

void TXpParser::AddAttributeInfo(const WideString& sElemName, const WideString& sAttrName, int wType,
                                 const WideString& sEnum, const WideString& sValue, int wValueType,
                                 const WideString& sLiteral) {
  // Creates the element entry if needed; SetAttribute then keeps only the first definition of each
  // folded attribute name.
  int index = SetElementInfo(sElemName, xpctUndeclared, {});
  auto info = std::make_unique<TXpAttributeInfo>();
  info->AttrType = wType;
  info->Enum = sEnum;
  info->Value = sValue;
  info->Literal = sLiteral;
  info->ValueType = wValueType;
  FElementInfo[index].Record->SetAttribute(sAttrName, std::move(info));
}

int TXpParser::GetAttributeType(const WideString& sElemName, const WideString& sAttrName) const {
  return GetAttributeType(sElemName, IndexOfElement(sElemName), sAttrName);
}

// The element name is not used here; the lookup goes by index. A missing element, table or
// attribute each give xpatUndeclared.
int TXpParser::GetAttributeType(const WideString& /*sElemName*/, int element, const WideString& sAttrName) const {
  if (element < 0) return xpatUndeclared;
  const auto* attributes = FElementInfo[element].Record->AttributeList();
  if (!attributes) return xpatUndeclared;
  int index = attributes->IndexOf(sAttrName);
  return index < 0 ? xpatUndeclared : (*attributes)[index].Record->AttrType;
}

void TXpParser::AddNotation(const WideString& sName, const WideString& sPublicId, const WideString& sSystemId) {
  // A repeat under case folding is dropped before the callback runs, so OnDTDNotation fires once
  // per folded name.
  if (FNotationInfo.IndexOf(sName) >= 0) return;
  if (OnDTDNotation) OnDTDNotation(this, sName, sPublicId, sSystemId);
  int index = FNotationInfo.FindOrAdd(sName);
  FNotationInfo[index].Record->PublicId = sPublicId;
  FNotationInfo[index].Record->SystemId = sSystemId;
}
