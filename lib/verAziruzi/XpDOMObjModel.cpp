#include "lib/verAziruzi/XpDOMObjModel.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <unordered_set>

#include "lib/verAziruzi/XpInet.h"
#include "lib/verAziruzi/XpParser.h"
#include "lib/verAziruzi/XpPlainScan.h"
#include "platform/SafeFile.h"

namespace {

// The declaration-making node on top of the stack, as the class the event needs.
template <class T>
T* TopAs(TXpNode* top, int type) {
  if (top->NodeType() != type) XpAssertFailed("a DTD event out of its place");
  return static_cast<T*>(top);
}

// The document type or conditional section on top, which makes declarations.
TXpDocumentType* DeclarationsTop(TXpNode* top) {
  if (top->NodeType() != DOCUMENT_TYPE_NODE && top->NodeType() != DTD_CONDITIONAL_NODE)
    XpAssertFailed("a DTD event out of its place");
  return static_cast<TXpDocumentType*>(top);
}

// Whether text begins with prefix, ASCII letters in any case.
bool StartsWithText(const WideString& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && XpSameAsciiText(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// The message of whatever left a load.
WideString CurrentExceptionMessage() {
  try {
    throw;
  } catch (const EXpException& e) {
    return e.Message();
  } catch (const EInOutError& e) {
    return e.Message();
  } catch (const EConvertError& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return XpUtf8ToWide(e.what());
  } catch (...) {
    return u"unknown error";
  }
}

}  // namespace

TXpObjModel::TXpObjModel() : omDocument(TXpDocument::Create()) {
  omParser = InsertComponent(std::make_unique<TXpParser>());
  omParser->RaiseErrors = true;
  ConnectParser();
}

TXpObjModel::~TXpObjModel() {
  ReleaseBuildState();
  // The parser's handlers refer to this object; the parser goes with the
  // component base, after this body, so it must not call them any more.
  omParser->RaiseErrors = false;
}

void TXpObjModel::SetDocument(TXpDocument* document) {
  if (!document || document == omDocument.get()) return;
  omDocument = TXpRef<TXpDocument>::Share(document);
}

void TXpObjModel::ClearDocument() { omDocument->RemoveAll(); }

WideString TXpObjModel::GetErrorMsg(int index) const {
  if (index < 0 || index >= ErrorCount()) return WideString(XpMessageText(xpmErrorIndexOutOfBounds));
  return omErrors[static_cast<std::size_t>(index)];
}

WideString TXpObjModel::XmlDocument() const {
  WideString text;
  const auto& nodes = omDocument->ChildNodes()->Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += nodes[i]->XmlDocument();
  }
  return text;
}

// ---------------------------------------------------------------------------
// Loading

void TXpObjModel::PrepareLoad() {
  ClearDocument();
  omStack.clear();
  omStack.push_back(TXpRef<TXpNode>::Share(omDocument.get()));
  omErrors.clear();
  omParser->NormalizeData = NormalizeData;
  omParser->AllowRemoteSources = AllowRemoteSources;
  omParser->EntitiesFromDocumentFolderOnly = EntitiesFromDocumentFolderOnly;
}

void TXpObjModel::ReleaseBuildState() {
  omAttrList.clear();
  omStack.clear();
  omInDTD = false;
}

void TXpObjModel::RecoverFromError(const WideString& source, const WideString& message) {
  omErrors = omParser->Errors();
  // The parser lists only the errors of its own family; anything else still
  // leaves one line, so a failed load always says why.
  if (omErrors.empty()) omErrors.push_back(XpFormatMessage(xpmErrorLine, {source, 0, 0, message}));
  ReleaseBuildState();
  ClearDocument();
}

template <class Parse>
bool TXpObjModel::RunLoad(const WideString& source, Parse&& parse) {
  PrepareLoad();
  bool parsed = false;
  try {
    parsed = parse();
  } catch (...) {
    RecoverFromError(source, CurrentExceptionMessage());
    if (RaiseErrors) throw;
    return false;
  }
  ReleaseBuildState();
  if (!parsed) {
    omErrors = omParser->Errors();
    ClearDocument();
  }
  return parsed;
}

// A load takes the encoding and the base URI of what it read only when it read
// it whole: a failed one leaves those of the document before, so that a save
// after it writes as before.
bool TXpObjModel::LoadDataSource(const WideString& sSource) {
  const bool parsed = RunLoad(sSource, [&] { return omParser->ParseDataSource(sSource); });
  if (parsed) {
    OutCharSet = omParser->InCharSet();
    omDocument->SetBaseURI(omParser->DocLocation());
  }
  return parsed;
}

bool TXpObjModel::LoadStream(TXpStream& oStream) {
  const bool parsed = RunLoad(WideString(), [&] { return omParser->ParseStream(oStream); });
  if (parsed) omDocument->SetBaseURI(WideString());
  return parsed;
}

bool TXpObjModel::LoadMemory(const void* buffer, int aSize) {
  const bool parsed = RunLoad(WideString(), [&] { return omParser->ParseMemory(buffer, aSize); });
  if (parsed) omDocument->SetBaseURI(WideString());
  return parsed;
}

// ---------------------------------------------------------------------------
// Saving

namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// XML 1.0's Char outside the surrogates: what a parser takes back.
bool IsXmlChar(std::uint32_t code) {
  if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
  return (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF && code <= 0x10FFFF;
}

// The character reference at text[at] ("&#...;"), or nothing for another text.
std::optional<std::uint32_t> ReferenceAt(const WideString& text, std::size_t at) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && text[i] == u'x';
  if (hex) ++i;
  std::uint64_t code = 0;
  const std::size_t first = i;
  for (; i < text.size() && text[i] != u';'; ++i) {
    const char16_t c = text[i];
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return std::nullopt;
    code = code * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (code > 0x10FFFF) code = 0x110000;
  }
  if (i == first || i >= text.size()) return std::nullopt;
  return static_cast<std::uint32_t>(code);
}

WideString CodeText(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return XpUtf8ToWide(text);
}

// Why no parser could read the markup back, or nothing: a unit that forms no
// character, or a character XML 1.0 cannot carry (controls but tab, line feed
// and carriage return; U+FFFE, U+FFFF), whether it stands as itself or as
// the character reference the writer makes of it. References are read
// outside comments, CDATA sections and processing instructions, whose text
// stands as it is.
WideString UnwritableReason(const WideString& text) {
  const WideString ending = u" and cannot be written";
  std::u16string_view closing;  // the end of the comment, section or instruction we are in
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      ++i;
      continue;
    }
    if (IsHigh(unit) || IsLow(unit)) return u"The document holds an unpaired surrogate" + ending;
    if (!IsXmlChar(unit))
      return u"The document holds the character " + CodeText(unit) + u", which XML 1.0 cannot carry," + ending;
    const std::u16string_view rest = std::u16string_view(text).substr(i);
    if (!closing.empty()) {
      if (rest.starts_with(closing)) {
        i += closing.size() - 1;
        closing = {};
      }
      continue;
    }
    if (unit != u'<' && unit != u'&') continue;
    if (rest.starts_with(u"<!--")) closing = u"-->";
    else if (rest.starts_with(u"<![CDATA[")) closing = u"]]>";
    else if (rest.starts_with(u"<?")) closing = u"?>";
    else if (rest.starts_with(u"&#"))
      if (const std::optional<std::uint32_t> code = ReferenceAt(text, i); code && !IsXmlChar(*code))
        return u"The document holds the character " + CodeText(*code) + u", which XML 1.0 cannot carry," + ending;
  }
  return {};
}

// --- Names a parser reads back

bool IsXmlDeclaration(const TXpNode* node) {
  return node->NodeType() == PROCESSING_INSTRUCTION_NODE && node->NodeName() == u"xml";
}

// Why the node's own name would not read back, or nothing. Names set through
// the API are not all checked where they are set.
WideString BadNameReason(const TXpNode* node, bool leadingDeclaration) {
  const WideString& name = node->NodeName();
  switch (node->NodeType()) {
    case PROCESSING_INSTRUCTION_NODE:
      if (leadingDeclaration) return {};
      // "xml" in any letter case is reserved for the declaration at the start.
      if (name.size() == 3 && XpFoldCase(name) == u"xml")
        return u"The document holds a processing instruction named \"" + name + u"\" after its start";
      break;
    case DTD_ELEMENT_CONTENT_NODE:
      if (name == u"#PCDATA") return {};
      break;
    case ELEMENT_NODE:
    case ATTRIBUTE_NODE:
    case ENTITY_REFERENCE_NODE:
    case DOCUMENT_TYPE_NODE:
    case DTD_ELEMENT_NODE:
    case DTD_ATTLIST_NODE:
    case DTD_ATT_DEFINITION_NODE:
    case DTD_ENTITY_NODE:
    case DTD_NOTATION_NODE:
      break;
    default:
      return {};
  }
  if (XpIsValidXmlName(name)) return {};
  return u"The document holds the name \"" + name + u"\", which is no XML name";
}

// An element's attributes must differ in name, as a parser compares them
// (ours also ignores letter case).
WideString RepeatedAttributeReason(const TXpElement* element) {
  const TXpNamedNodeMap* attributes = element->Attributes();
  if (!attributes || attributes->Length() < 2) return {};
  std::unordered_set<WideString> seen;
  for (const TXpNode* attribute : attributes->Nodes())
    if (!seen.insert(XpFoldCase(attribute->NodeName())).second)
      return u"The element \"" + element->NodeName() + u"\" holds the attribute \"" + attribute->NodeName() +
             u"\" twice";
  return {};
}

bool IsDeclaration(int type) {
  return type == DTD_ELEMENT_NODE || type == DTD_ATTLIST_NODE || type == DTD_ENTITY_NODE ||
         type == DTD_NOTATION_NODE || type == DTD_CONDITIONAL_NODE;
}

bool IsBlankText(const TXpNode* node) {
  if (node->NodeType() != TEXT_NODE) return false;
  for (char16_t unit : node->NodeValue())
    if (!XpIsXmlWhitespace(unit)) return false;
  return true;
}

// Why the child cannot stand where the tree operations let it be put, or
// nothing. `elementsBefore`: the document's elements before it.
WideString MisplacedReason(const TXpNode* parent, const TXpNode* child, int elementsBefore) {
  const int type = child->NodeType();
  const int parentType = parent->NodeType();
  if (type == ATTRIBUTE_NODE || type == DOCUMENT_FRAGMENT_NODE || type == DTD_ELEMENT_GROUP_NODE ||
      type == DTD_ELEMENT_CONTENT_NODE || type == DTD_ATT_DEFINITION_NODE || type == XPATH_TOKEN_NODE)
    return {};  // the writer leaves these out wherever they stand
  if (parentType == DOCUMENT_TYPE_NODE || parentType == DTD_CONDITIONAL_NODE) {
    // Conditional sections belong to an external subset, which is written as its name.
    if (type == DTD_CONDITIONAL_NODE) return u"The document type holds a conditional section";
    if (IsDeclaration(type) || type == COMMENT_NODE || type == PROCESSING_INSTRUCTION_NODE || IsBlankText(child))
      return {};
    return u"The document type holds a node that is no declaration";
  }
  if (IsDeclaration(type)) return u"The document holds a declaration outside its document type";
  if (type == DOCUMENT_TYPE_NODE) {
    if (parentType != DOCUMENT_NODE) return u"The document holds a document type below its start";
    if (elementsBefore > 0) return u"The document holds a document type after its element";
    return {};
  }
  if (parentType != DOCUMENT_NODE) return {};
  if (type == ELEMENT_NODE && elementsBefore > 0) return u"The document holds more than one element at its top";
  if (type == ELEMENT_NODE || type == COMMENT_NODE || type == PROCESSING_INSTRUCTION_NODE || IsBlankText(child))
    return {};
  return u"The document holds text outside its element";
}

// A default value is written as it stands, its references included: each must
// name a text entity declared before it, or the default reads back as an error.
WideString UndeclaredInDefaultReason(const TXpNode* definition, const std::unordered_set<WideString>& declared) {
  const WideString& value = definition->NodeValue();
  for (std::size_t at = value.find(u'&'); at != WideString::npos; at = value.find(u'&', at + 1)) {
    if (at + 1 < value.size() && value[at + 1] == u'#') continue;
    const std::size_t end = value.find(u';', at);
    const WideString name = value.substr(at + 1, end == WideString::npos ? WideString::npos : end - at - 1);
    if (name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot" || declared.count(name))
      continue;
    return u"The default of the attribute \"" + definition->NodeName() + u"\" names the entity \"" + name +
           u"\", which no declaration before it makes";
  }
  return {};
}

// Why a parser could not read the tree's markup back, or nothing: a node where
// the markup allows none, a name that is no XML name, a reserved instruction
// target, an attribute given twice. Walked without recursion, as deep as the
// tree is.
WideString UnreadableTreeReason(const TXpDocument& document) {
  struct TFrame {
    const TXpNode* node;
    std::size_t next;
  };
  std::vector<TFrame> stack{{&document, 0}};
  int documentElements = 0;
  std::unordered_set<WideString> textEntities;  // the internal general entities declared so far
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    const TXpNodeVector& children = frame.node->ChildNodes()->Nodes();
    if (frame.next >= children.size()) {
      stack.pop_back();
      continue;
    }
    const bool leading = frame.node == &document && frame.next == 0;
    const TXpNode* child = children[frame.next++];
    WideString reason = MisplacedReason(frame.node, child, frame.node == &document ? documentElements : 0);
    if (frame.node == &document && child->NodeType() == ELEMENT_NODE) ++documentElements;
    if (reason.empty()) reason = BadNameReason(child, leading && IsXmlDeclaration(child));
    const auto noteEntity = [&textEntities](const TXpNode* node) {
      if (node->NodeType() != DTD_ENTITY_NODE) return;
      const auto* entity = static_cast<const TXpDTDEntity*>(node);
      if (!entity->IsPE() && entity->SystemID().empty() && entity->NotationName().empty())
        textEntities.insert(entity->NodeName());
    };
    noteEntity(child);
    // The external subset's entities count wherever the internal subset names them.
    if (child->NodeType() == DOCUMENT_TYPE_NODE)
      if (const TXpDocumentType* external = static_cast<const TXpDocumentType*>(child)->ExternalDTD())
        XpWalkDescendants(external, [&](TXpNode* node) {
          noteEntity(node);
          return TXpWalkStep::Continue;
        });
    if (reason.empty() && child->NodeType() == DTD_ATT_DEFINITION_NODE)
      reason = UndeclaredInDefaultReason(child, textEntities);
    if (reason.empty() && child->NodeType() == ELEMENT_NODE) {
      const auto* element = static_cast<const TXpElement*>(child);
      reason = RepeatedAttributeReason(element);
      if (const TXpNamedNodeMap* attributes = element->Attributes())
        for (std::size_t i = 0; reason.empty() && i < attributes->Nodes().size(); ++i)
          reason = BadNameReason(attributes->Nodes()[i], false);
    }
    if (!reason.empty()) return reason + u" and cannot be written";
    // An external subset is written as its name alone.
    const bool external = child->NodeType() == DOCUMENT_TYPE_NODE &&
                          static_cast<const TXpDocumentType*>(child)->IsExternalDTD();
    if (!external && child->HasChildNodes()) stack.push_back({child, 0});
  }
  if (documentElements == 0) return u"The document has no element and cannot be written";
  return {};
}

// --- The encoding written and the declaration that names it

// The encoding a declaration's name stands for, or ceUnknown for one we do not write.
TXpCharEncoding EncodingNamed(const WideString& name) {
  const WideString folded = XpFoldCase(name);
  if (folded == u"utf-8" || folded == u"utf8") return ceUTF8;
  if (folded == u"utf-16" || folded == u"utf-16le") return ceUTF16LE;
  if (folded == u"utf-16be") return ceUTF16BE;
  if (folded == u"iso-8859-1" || folded == u"iso_8859-1" || folded == u"latin1" || folded == u"l1") return ceISO88591;
  return ceUnknown;
}

const char16_t* EncodingName(TXpCharEncoding encoding) {
  switch (encoding) {
    case ceUTF16LE:
    case ceUTF16BE: return u"UTF-16";
    case ceISO88591: return u"ISO-8859-1";
    default: return u"UTF-8";
  }
}

// Where the encoding's value stands in a declaration's text (after the
// quotation mark), or npos.
std::size_t EncodingValueAt(const WideString& declaration, std::size_t& length) {
  const std::size_t key = declaration.find(u"encoding");
  if (key == WideString::npos) return WideString::npos;
  const std::size_t open = declaration.find_first_of(u"\"'", key);
  if (open == WideString::npos) return WideString::npos;
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == WideString::npos) return WideString::npos;
  length = close - open - 1;
  return open + 1;
}

}  // namespace

TXpCharEncoding TXpObjModel::SaveEncoding() const {
  if (OutCharSet != ceUnknown) return OutCharSet;
  const TXpNode* first = omDocument->FirstChild();
  if (first && IsXmlDeclaration(first)) {
    std::size_t length = 0;
    const WideString& declaration = first->NodeValue();
    const std::size_t at = EncodingValueAt(declaration, length);
    if (at != WideString::npos)
      if (const TXpCharEncoding named = EncodingNamed(declaration.substr(at, length)); named != ceUnknown) return named;
  }
  return ceUTF8;
}

// The document's text as it is saved in `encoding`: a declaration that names
// another encoding names this one, and ISO-8859-1, which a parser cannot
// tell from UTF-8 by itself, gets a declaration when the document has none.
WideString TXpObjModel::TextToSave(TXpCharEncoding encoding) const {
  WideString text = XmlDocument();
  const TXpNode* first = omDocument->FirstChild();
  const WideString name = EncodingName(encoding);
  if (first && IsXmlDeclaration(first)) {
    std::size_t length = 0;
    const std::size_t declarationStart = 6;  // after "<?xml "
    const std::size_t at = EncodingValueAt(first->NodeValue(), length);
    if (at != WideString::npos) {
      if (EncodingNamed(first->NodeValue().substr(at, length)) != encoding)
        text.replace(declarationStart + at, length, name);
    } else if (encoding == ceISO88591) {
      const std::size_t end = text.find(u"?>");
      std::size_t insertAt = end;
      while (insertAt > declarationStart && text[insertAt - 1] == u' ') --insertAt;
      text.insert(insertAt, u" encoding=\"" + name + u"\"");
    }
  } else if (encoding == ceISO88591) {
    text.insert(0, u"<?xml version=\"1.0\" encoding=\"" + name + u"\"?>\r\n");
  }
  return text;
}

namespace {

// Why our own parser does not read the bytes back, or nothing. A document with
// an external subset is not tried: the subset lies beside the file written,
// which the parser reading memory cannot find.
WideString ReadBackReason(const TXpDocument& document, TXpMemoryStream& encoded) {
  for (const TXpNode* child : document.ChildNodes()->Nodes())
    if (child->NodeType() == DOCUMENT_TYPE_NODE && static_cast<const TXpDocumentType*>(child)->ExternalDTD())
      return {};
  TXpParser parser;
  parser.AllowRemoteSources = false;
  if (parser.ParseMemory(encoded.Memory(), static_cast<int>(encoded.Size()))) return {};
  return u"The text written would not read back (" + parser.GetErrorMsg(0) + u")";
}

}  // namespace

bool TXpObjModel::Encode(TXpStream& stream, WideString& reason) const {
  reason = UnreadableTreeReason(*omDocument);
  if (!reason.empty()) return false;
  const TXpCharEncoding encoding = SaveEncoding();
  const WideString text = TextToSave(encoding);
  reason = UnwritableReason(text);
  if (!reason.empty()) return false;
  // Encoded whole and read back before the caller's stream sees a byte.
  TXpMemoryStream encoded;
  {
    TXpOutCharFilter filter(&encoded, static_cast<int>(2 * text.size()) + 16);
    filter.SetWriteUTF8Signature(WriteUTF8Signature);
    filter.SetFormat(XpEncodingToStreamFormat(encoding));
    filter.PutString(text);
    filter.Flush();
  }
  reason = ReadBackReason(*omDocument, encoded);
  if (!reason.empty()) return false;
  return stream.Write(encoded.Memory(), encoded.Size()) == encoded.Size();
}

bool TXpObjModel::EncodeForSave(TXpStream& stream, const WideString& target) {
  WideString reason;
  try {
    if (Encode(stream, reason)) return true;
  } catch (const EInOutError& error) {
    reason = error.Message();
  }
  omErrors.push_back(XpFormatMessage(xpmErrorLine, {target, 0, 0, reason}));
  return false;
}

bool TXpObjModel::SaveToStream(TXpStream& oStream) { return EncodeForSave(oStream, WideString()); }

bool TXpObjModel::SaveToFile(const WideString& sFile) {
  if (StartsWithText(sFile, u"ftp://")) {
    if (!AllowRemoteSources) {
      omErrors.push_back(XpFormatMessage(xpmErrorLine, {sFile, 0, 0, u"Network access is off: " + sFile.substr(6)}));
      return false;
    }
    const WideString tempName = XpMakeTempFileName();
    bool uploaded = false;
    try {
      bool encoded = false;
      {
        TXpFileStream temp(fmCreate, tempName);
        encoded = EncodeForSave(temp, sFile);
      }
      if (encoded) uploaded = XpFtpPutFile(sFile.substr(6), UserName(), Password(), tempName, omErrors);
    } catch (...) {
      std::remove(XpWideToUtf8(tempName).c_str());
      throw;
    }
    std::remove(XpWideToUtf8(tempName).c_str());
    return uploaded;
  }
  const WideString local = StartsWithText(sFile, u"file://") ? sFile.substr(7) : sFile;
  // The whole text is encoded before the file is touched, so neither a
  // character the encoding cannot hold nor a full disk costs the old file.
  TXpMemoryStream encoded;
  if (!EncodeForSave(encoded, local)) return false;
  try {
    TSafeFileWriter file(XpWideToUtf8(local));
    file.Write(encoded.Memory(), static_cast<std::size_t>(encoded.Size()));
    file.Commit();
  } catch (const EFileError& error) {
    omErrors.push_back(XpFormatMessage(xpmErrorLine, {local, 0, 0, XpUtf8ToWide(error.what())}));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Building the tree from the parser's events

void TXpObjModel::Add(TXpNode* node, bool push) {
  Top()->AppendChild(node);
  if (push) omStack.push_back(TXpRef<TXpNode>::Share(node));
}

void TXpObjModel::Pop() {
  if (omStack.size() > 1) omStack.pop_back();
}

void TXpObjModel::ConnectParser() {
  TXpParser& parser = *omParser;
  parser.OnAttribute = [this](TXpComponent*, const WideString& name, const WideString& value, bool specified) {
    if (name.empty()) return;
    if (TrackAttributes) omTrackedAttributes.insert(name);
    TXpRef<TXpAttribute> attribute = omDocument->CreateParsedAttribute(name);
    attribute->SetNodeValue(value);
    attribute->SetSpecified(specified);
    omAttrList.push_back(std::move(attribute));
  };
  parser.OnStartElement = [this](TXpComponent*, const WideString& name) {
    if (TrackElements) omTrackedElements.insert(name);
    TXpRef<TXpElement> element = omDocument->CreateParsedElement(name);
    element->SetAttributeNodes(omAttrList);
    omAttrList.clear();
    Add(element, true);
  };
  parser.OnEndElement = [this](TXpComponent*, const WideString&) {
    if (OnElementLoaded && Top()->NodeType() == ELEMENT_NODE) OnElementLoaded(static_cast<TXpElement*>(Top()));
    Pop();
  };
  parser.OnCharData = [this](TXpComponent*, const WideString& text) { Add(omDocument->CreateTextNode(text)); };
  parser.OnCDATASection = [this](TXpComponent*, const WideString& text) {
    Add(omDocument->CreateCDATASection(text));
  };
  parser.OnComment = [this](TXpComponent*, const WideString& text) { Add(omDocument->CreateComment(text)); };
  parser.OnProcessingInstruction = [this](TXpComponent*, const WideString& target, const WideString& data) {
    TXpRef<TXpProcessingInstruction> instruction = omDocument->CreateProcessingInstruction(target, data);
    Add(instruction);
    if (target == u"xml-stylesheet") omStylePIs.Add(instruction);
  };
  parser.OnNonXMLEntity = [this](TXpComponent*, const WideString& name, const WideString&, const WideString&,
                                 const WideString&) { Add(omDocument->CreateEntityReference(name)); };
  parser.OnPreserveSpace = [this](TXpComponent*, const WideString& element, bool& preserve) {
    if (XpKeepsBlanks(std::u16string_view(element)))
      preserve = true;
    else if (OnPreserveSpace)
      OnPreserveSpace(this, element, preserve);
  };
  parser.OnResolveEntity = [this](TXpComponent*, const WideString& name, const WideString& publicId,
                                  const WideString& systemId, WideString& value) {
    if (omOnResolveEntity) omOnResolveEntity(this, name, publicId, systemId, value);
  };

  parser.OnDTDStart = [this](TXpComponent*, const WideString& name, const WideString& publicID,
                             const WideString& systemID) {
    omInDTD = true;
    TXpRef<TXpDocumentType> type = omDocument->CreateDocumentType(name, false);
    // Kept so that a DOCTYPE whose subset was not read is written back whole.
    type->SetPublicID(publicID);
    type->SetSystemID(systemID);
    Add(type, true);
  };
  parser.OnDTDEnd = [this](TXpComponent*) {
    Pop();
    omInDTD = false;
  };
  parser.OnDTDExternalStart = [this](TXpComponent*, WideString& file) {
    if (OnDTDExternal) OnDTDExternal(this, file);
    TXpRef<TXpDocumentType> external = omDocument->CreateDocumentType(file, true);
    if (omParser->ExternalStartIsParameterEntity()) {
      // Its declarations belong where the reference stands, beside those read
      // before it.
      Add(external, true);
      return;
    }
    if (TXpDocumentType* type = omDocument->DocType()) type->SetExternalDTD(external);
    omStack.push_back(std::move(external));
  };
  parser.OnDTDExternalLoaded = [this](TXpComponent*) { Top()->SetBaseURI(omParser->CurrentInputDir()); };
  parser.OnDTDExternalEnd = [this](TXpComponent*) { Pop(); };
  parser.OnDTDElementStart = [this](TXpComponent*, const WideString& name, int contentType) {
    Add(DeclarationsTop(Top())->CreateDTDElement(name, contentType), true);
  };
  parser.OnDTDElementGroupStart = [this](TXpComponent*) {
    TXpNode* top = Top();
    if (top->NodeType() == DTD_ELEMENT_NODE)
      Add(static_cast<TXpDTDElement*>(top)->CreateDTDElementGroup(), true);
    else
      Add(TopAs<TXpDTDElementGroup>(top, DTD_ELEMENT_GROUP_NODE)->CreateDTDElementGroup(), true);
  };
  parser.OnDTDElementContent = [this](TXpComponent*, const WideString& name, int occurs, int relation) {
    auto* group = TopAs<TXpDTDElementGroup>(Top(), DTD_ELEMENT_GROUP_NODE);
    Add(group->CreateDTDElementContent(name, occurs, relation));
  };
  parser.OnDTDElementGroupEnd = [this](TXpComponent*, int occurs, int relation) {
    auto* group = TopAs<TXpDTDElementGroup>(Top(), DTD_ELEMENT_GROUP_NODE);
    group->SetOccurs(occurs);
    group->SetRelation(relation);
    Pop();
  };
  parser.OnDTDElementEnd = [this](TXpComponent*, const WideString&) { Pop(); };
  parser.OnDTDAttlistStart = [this](TXpComponent*, const WideString& name) {
    Add(DeclarationsTop(Top())->CreateDTDAttlist(name), true);
  };
  parser.OnDTDAttDefinition = [this](TXpComponent*, const WideString& name, int attType,
                                     const std::vector<WideString>& enumeration, int defaultType,
                                     const WideString& value) {
    auto* list = TopAs<TXpDTDAttlist>(Top(), DTD_ATTLIST_NODE);
    Add(list->CreateDTDAttDefinition(name, attType, &enumeration, defaultType, value));
  };
  parser.OnDTDAttlistEnd = [this](TXpComponent*) { Pop(); };
  parser.OnDTDConditionalStart = [this](TXpComponent*, int condType) {
    Add(DeclarationsTop(Top())->CreateDTDConditional(condType), true);
  };
  parser.OnDTDConditionalEnd = [this](TXpComponent*) { Pop(); };
  parser.OnDTDEntityInternal = [this](TXpComponent*, bool parameter, const WideString& name,
                                      const WideString& value) {
    TXpRef<TXpDTDEntity> entity = DeclarationsTop(Top())->CreateDTDEntity(name);
    entity->SetIsPE(parameter);
    entity->SetValue(value);
    Add(entity);
  };
  parser.OnDTDEntityExternal = [this](TXpComponent*, bool parameter, const WideString& name,
                                      const WideString& publicID, const WideString& systemID,
                                      const WideString& notation) {
    TXpRef<TXpDTDEntity> entity = DeclarationsTop(Top())->CreateDTDEntity(name);
    entity->SetIsPE(parameter);
    entity->SetPublicID(publicID);
    entity->SetSystemID(systemID);
    entity->SetNotationName(notation);
    Add(entity);
  };
  parser.OnDTDNotation = [this](TXpComponent*, const WideString& name, const WideString& publicID,
                                const WideString& systemID) {
    TXpRef<TXpDTDNotation> notation = DeclarationsTop(Top())->CreateDTDNotation(name);
    notation->SetPublicID(publicID);
    notation->SetSystemID(systemID);
    Add(notation);
  };
}
