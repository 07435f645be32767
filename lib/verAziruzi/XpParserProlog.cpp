// The document's outer frame: prolog, XML and text declarations, the document
// type declaration with both subsets, markup declarations, conditional
// sections and parameter-entity references.

#include "lib/verAziruzi/XpParser.h"

namespace {

// Accepts the units allowed in a version literal: anything from 'A' to 'z', digits, '.', '_', ':'
// and '-'. ParseXMLDecl checks every unit with it before it compares the whole value to "1.0", so
// a literal such as "1 0" is refused as malformed, not as unsupported.
bool IsVersionChar(char16_t c) {
  return (c >= u'A' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u':' || c == u'-';
}

// The first unit must lie between 'A' and 'z'; later units may also be digits, '.', '_', '-' or
// '='. For example, "UTF-8" passes, while "8859-1" fails at its first unit.
bool IsEncodingChar(char16_t c, bool first) {
  if (c >= u'A' && c <= u'z') return true;
  return !first && ((c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-' || c == u'=');
}

// Wraps a value in single quotes for error messages: abc becomes 'abc'.
WideString Quoted(const WideString& text) { return u"'" + text + u"'"; }

}  // namespace

void TXpParser::ParseDocument() {
  // Cleared so that ParseXMLDecl, which fails once this flag is set, accepts a declaration only
  // before the first processing instruction, comment or DOCTYPE has been read.
  FXMLDecParsed = false;
  ParseProlog();
  Require(u"<");
  ParseElement();
  ParseMisc();
  SkipWhitespace(true);
  // Anything left after the root element and its trailing comments, processing instructions and
  // whitespace is refused as data after the document.
  if (!IsEndOfInput()) Fail(xpmDataAfterDocument);
}

void TXpParser::ParseProlog() {
  ParseMisc();
  // The flag is set before the DOCTYPE is parsed, so that an XML declaration met inside or after
  // it is refused.
  if (TryReadString(u"<!DOCTYPE")) {
    FXMLDecParsed = true;
    ParseDocTypeDecl();
    ParseMisc();
  }
}

void TXpParser::ParseMisc() {
  // Takes whitespace, processing instructions and comments in any order and stops at the first
  // other unit. TryReadString consumes nothing when it fails, so that unit is still there for the
  // caller. For a processing instruction the flag is set only after ParsePI, so the instruction
  // being parsed still sees it clear; for a comment it is set before.
  for (;;) {
    SkipWhitespace(true);
    if (TryReadString(u"<?")) {
      ParsePI();
      FXMLDecParsed = true;
    } else if (TryReadString(u"<!--")) {
      FXMLDecParsed = true;
      ParseComment();
    } else {
      return;
    }
  }
}

void TXpParser::ParseXMLDecl() {
  if (FXMLDecParsed) Fail(xpmXmlDeclNotFirst);
  // A text declaration (of an external subset or entity) may leave out the version.
  bool textDeclaration = !FDocStack.empty();
  SkipWhitespace(true);
  bool reference = false;
  WideString version, encoding, standalone;
  // In a text declaration the version is taken only when the next unit is 'v'; otherwise the
  // declaration goes straight on to the encoding.
  bool hasVersion = !textDeclaration || FFilter->ReadChar() == u'v';
  if (hasVersion) {
    Require(u"version");
    ParseEq();
    ParseLiteral(0, reference, version);
    for (char16_t c : version)
      if (!IsVersionChar(c)) Fail(xpmInvalidVersion, Quoted(version));
    // The literal already passed the character check, so this only refuses well-formed versions
    // other than "1.0", such as "1.1".
    if (version != u"1.0") FailText(XpFormatMessage(xpmUnsupportedVersion, {u"1.0"}));
    // Whitespace may be left out only when the declaration ends right after the version; before
    // another pseudo-attribute it is required.
    if (FFilter->ReadChar() == u'?')
      SkipWhitespace(true);
    else
      RequireWhitespace();
  }
  if (TryReadString(u"encoding")) {
    ParseEq();
    ParseLiteral(3, reference, encoding);
    for (std::size_t i = 0; i < encoding.size(); ++i)
      if (!IsEncodingChar(encoding[i], i == 0)) Fail(xpmInvalidEncodingDecl, Quoted(encoding));
    // Only an ISO-8859-1 name, in any case, switches the decoding here; any other valid name
    // leaves the input's format as it was. The switch applies to the bytes after the units already
    // consumed.
    if (XpFoldCase(encoding) == u"iso-8859-1") FFilter->SetFormat(ceISO88591);
    SkipWhitespace(true);
  }
  bool hasStandalone = TryReadString(u"standalone");
  if (hasStandalone) {
    ParseEq();
    ParseLiteral(3, reference, standalone);
    // Exactly "yes" or "no", in lower case; any other value fails before FIsStandAlone is touched.
    if (standalone != u"yes" && standalone != u"no") Fail(xpmBadStandalone);
    FIsStandAlone = standalone == u"yes";
    SkipWhitespace(true);
  }
  Require(u"?>");
  // Comes only after the encoding has been applied. From here on the filter input decodes a window
  // of up to 4096 units ahead instead of only the units the grammar asks for, and units decoded
  // ahead would not see a later format change.
  FFilter->Settle();
  ResetDataBuffer();
  // Rebuilds the declaration in a fixed form with double quotes. For example, version='1.0'
  // encoding='UTF-8' becomes version="1.0" encoding="UTF-8", and a text declaration without a
  // version starts with encoding="...".
  WideString text;
  if (hasVersion) text = u"version=\"" + version + u"\"";
  if (!encoding.empty()) text += (text.empty() ? u"" : u" ") + (u"encoding=\"" + encoding + u"\"");
  if (hasStandalone) text += u" standalone=\"" + standalone + u"\"";
  AppendData(text);
}

// ---------------------------------------------------------------------------
// Document type declaration

void TXpParser::ParseDocTypeDecl() {
  RequireWhitespace();
  WideString root, publicId, systemId;
  ReadName(true, root);
  SkipWhitespace(true);
  // With false, PUBLIC must be followed by a system literal. With neither keyword both ids stay
  // empty and nothing is consumed.
  ParseExternalID(false, publicId, systemId);
  SkipWhitespace(true);
  if (OnDTDStart) OnDTDStart(this, root, publicId, systemId);

  if (TryReadString(u"[")) {
    // While this is set, ParseAttDefault records undeclared entities, ParseEntityDecl keeps
    // parameter references out of literals, and ExpandPEReference marks that the subset holds
    // parameter references.
    fInternalSubset = true;
    // A parameter entity between declarations is read on as input: its text,
    // or the file an external one names. Its input stays until that has been
    // read, so a reference in it to an entity still open is found.
    for (;;) {
      SkipWhitespace(true);
      // The '%' is consumed here, and ParsePEReference pushes the entity's text, or opens its
      // file, as the input that this loop reads on.
      if (FFilter->ReadChar() == u'%') {
        SkipInputChar();
        WideString value;
        ParsePEReference(false, value);
        continue;
      }
      if (TryReadString(u"]")) break;
      ParseMarkupDecl(true);
    }
    fInternalSubset = false;
    // Where the internal subset is all the DTD, an entity a default refers to
    // must be declared before that default.
    if (systemId.empty() && !fInternalSubsetHasPEs && !fUndeclaredInDefault.empty())
      Fail(xpmUndeclaredEntity, u"'" + fUndeclaredInDefault + u"'");
  }

  if (!systemId.empty()) {
    if (OnDTDExternalStart) OnDTDExternalStart(this, systemId);
    // Cleared so that the external subset may open with its own text declaration.
    FXMLDecParsed = false;
    // Named by the document, or the entity, that holds the declaration.
    PushExternalInput(systemId, CurrentResource());
    if (OnDTDExternalLoaded) OnDTDExternalLoaded(this);
    // Reads declarations up to the end of the subset's input and pops that input, together with
    // everything the subset opened.
    ReadDeclarations(true);
    FXMLDecParsed = true;
    if (OnDTDExternalEnd) OnDTDExternalEnd(this);
    // Runs again on the document's input. In the usual case the next unit is the '>' that closes
    // the DOCTYPE, and the call returns at once without consuming it.
    ReadDeclarations(false);
  }
  SkipWhitespace(true);
  Require(u">");
  if (OnDTDEnd) OnDTDEnd(this);
  // OnDocTypeDecl fires only after OnDTDEnd, once both subsets have been read.
  if (OnDocTypeDecl) OnDocTypeDecl(this, root, publicId, systemId);
}

// One loop for the declarations of the external subset and of everything it
// opens: parameter entities and INCLUDE sections nest on fDeclarationFrames,
// never on the call stack.
void TXpParser::ReadDeclarations(bool bToInputEnd) {
  // Frames above this count, inputs deeper than this depth and the input with this serial belong
  // to this call. Frames pushed by an outer call are never popped here.
  const std::size_t frames = fDeclarationFrames.size();
  const std::size_t depth = FDocStack.size();
  const std::uint64_t serial = MarkInput();
  // Ends an external parameter entity that was opened between declarations. The flag is set again
  // because ParseParameterEntityBetweenDeclarations cleared it to allow the entity's text
  // declaration.
  auto endEntity = [this] {
    fDeclarationFrames.pop_back();
    if (OnDTDExternalEnd) OnDTDExternalEnd(this);
    FXMLDecParsed = true;
  };
  for (;;) {
    SkipWhitespace(false);
    // A declaration read beyond the end of the entity that held it ends that
    // entity too; a section cannot end where it did not begin.
    while (fDeclarationFrames.size() > frames &&
           !IsInputOpen(fDeclarationFrames.back().Depth, fDeclarationFrames.back().Serial)) {
      // An INCLUDE section whose input has closed never met its "]]>", so the error names that
      // string.
      if (fDeclarationFrames.back().Include) Fail(xpmExpectedString, u"']]>'");
      endEntity();
    }
    if (!IsInputOpen(depth, serial)) return;  // nor the subset
    if (FFilter->isEOF()) {
      // At the end of the current input there are three cases: the input of the topmost frame (an
      // unclosed section fails; an entity is popped and ended), the input this call started on
      // (popped only when bToInputEnd is set), or the pushed text of a parameter reference, which
      // is simply popped.
      if (fDeclarationFrames.size() > frames && fDeclarationFrames.back().Serial == FFilter->Serial) {
        if (fDeclarationFrames.back().Include) Fail(xpmExpectedString, u"']]>'");
        PopDocument();
        endEntity();
      } else if (FFilter->Serial == serial) {
        if (bToInputEnd) PopDocument();
        return;
      } else {
        PopDocument();  // the text of a reference
      }
      continue;
    }
    if (fDeclarationFrames.size() > frames) {
      const TXpDeclarationFrame& top = fDeclarationFrames.back();
      // "]]>" closes a section only while the section's own input is current. The same string
      // inside a different entity falls through to ParseMarkupDecl.
      if (top.Include && top.Serial == FFilter->Serial && FFilter->TryRead(u"]]>")) {
        fDeclarationFrames.pop_back();
        if (OnDTDConditionalEnd) OnDTDConditionalEnd(this);
        continue;
      }
    } else if (!bToInputEnd && FFilter->Serial == serial && FFilter->ReadChar() == u'>') {
      return;
    }
    ParseMarkupDecl(false);
  }
}

void TXpParser::ParseExternalID(bool bOptionalSystem, WideString& sPublicId, WideString& sSystemId) {
  bool reference = false;
  if (TryReadString(u"PUBLIC")) {
    RequireWhitespace();
    ParseLiteral(8, reference, sPublicId);
    // The first unit that XpIsPubidChar refuses is reported on its own, in quotes.
    for (char16_t c : sPublicId)
      if (!XpIsPubidChar(c)) Fail(xpmInvalidPublicIdChar, Quoted(WideString(1, c)));
    // With the bOptionalSystem flag (notations), a system literal is read only when a quote
    // follows the optional whitespace, so a public id may stand alone.
    if (bOptionalSystem) {
      SkipWhitespace(true);
      char16_t c = FFilter->ReadChar();
      if (c == u'"' || c == u'\'') ParseLiteral(0, reference, sSystemId);
    } else {
      RequireWhitespace();
      ParseLiteral(0, reference, sSystemId);
    }
  } else if (TryReadString(u"SYSTEM")) {
    RequireWhitespace();
    ParseLiteral(0, reference, sSystemId);
  }
}

void TXpParser::ParseMarkupDecl(bool bInternalSubset) {
  // The keywords share only the "<!" prefix, and a failed TryReadString consumes nothing, so the
  // order of the tests does not change which branch matches.
  if (TryReadString(u"<!ELEMENT")) {
    ParseElementDecl(bInternalSubset);
  } else if (TryReadString(u"<!ATTLIST")) {
    ParseAttlistDecl();
  } else if (TryReadString(u"<!ENTITY")) {
    ParseEntityDecl();
  } else if (TryReadString(u"<!NOTATION")) {
    ParseNotationDecl();
  } else if (TryReadString(u"<?")) {
    ParsePI(true);
  } else if (TryReadString(u"<!--")) {
    ParseComment(true);
  } else if (TryReadString(u"<![")) {
    // Conditional sections are allowed only in the external subset and in the entities it opens.
    if (bInternalSubset) Fail(xpmConditionalInInternalSubset);
    ParseConditionalSection();
  } else if (TryReadString(u"%")) {
    ParseParameterEntityBetweenDeclarations(bInternalSubset);
  } else {
    WideString token;
    // Collects the run of name units at this point so that the error shows the word found; for
    // "FOO>" the token is FOO.
    FFilter->ScanUntil(token, [](char16_t c) { return !XpIsValidNameUnit(false, c); });
    Fail(xpmExpectedMarkupDecl, token);
  }
}

// A parameter entity standing between declarations brings declarations: its
// text or file becomes the input, which the declaration loop reads on. The
// input the reference used up stays below it until then, so a ring of entities
// finds its names open.
void TXpParser::ParseParameterEntityBetweenDeclarations(bool bInternalSubset) {
  WideString name;
  ReadName(true, name);
  // Whether the entity is already open is taken right after its name is read, before any of its
  // text is pushed, and is then passed to the reference check.
  const bool open = IsEntityOpen(name);
  if (bInternalSubset) {
    WideString value;
    // In the internal subset the entity's text becomes the input of ParseDocTypeDecl's loop, which
    // has no declaration frames.
    ExpandPEReference(name, open, false, value);
    return;
  }
  RequireReferenceEnd();
  const int entityClass = GetEntityClass(name, true);
  if (entityClass == xpecInternal) {
    CheckEntityReference(name, open);
    // The internal text is pushed as an input. ReadDeclarations pops it when it reaches its end,
    // through the branch for a reference's text.
    PushEntityText(name, GetEntityValue(name, true), true);
    return;
  }
  // Any class other than internal or external, such as an undeclared name, fails here.
  if (entityClass != xpecExternal) Fail(xpmUndeclaredEntity, name);
  WideString identifier = GetEntitySystemId(name, true);
  // An empty system id yields no input, so nothing is read and no end event fires.
  if (identifier.empty()) return;
  if (OnDTDExternalStart) {
    // Set only while OnDTDExternalStart runs, and cleared again even when the handler throws, so
    // the handler can tell this start from the external subset's.
    fExternalIsPE = true;
    try {
      OnDTDExternalStart(this, identifier);
    } catch (...) {
      fExternalIsPE = false;
      throw;
    }
    fExternalIsPE = false;
  }
  // Cleared so that the entity may open with its own text declaration.
  FXMLDecParsed = false;
  CheckEntityReference(name, open);
  const std::size_t depth = FDocStack.size();
  WideString value;
  ResolveExternalEntity(name, GetEntityPublicId(name, true), identifier, true, value);
  // When ResolveExternalEntity pushed an input, a frame records its depth and serial.
  // ReadDeclarations ends the entity, firing OnDTDExternalEnd, when that input is used up.
  // Otherwise the entity is ended here at once.
  if (FDocStack.size() > depth) {
    fDeclarationFrames.push_back({false, FDocStack.size(), MarkInput()});
    return;
  }
  if (OnDTDExternalEnd) OnDTDExternalEnd(this);
  FXMLDecParsed = true;
}

// ---------------------------------------------------------------------------
// Element declarations

void TXpParser::ParseElementDecl(bool bInternalSubset) {
  RequireWhitespace();
  WideString name;
  ReadName(true, name);
  RequireWhitespace();
  // Declarations from the internal subset may not use parameter references inside a model group.
  ParseContentSpec(name, bInternalSubset);
  SkipWhitespaceAndPEs();
  Require(u">");
}

void TXpParser::ParseContentSpec(const WideString& sName, bool bInternalSubset) {
  // Each reference before the content keyword has its text checked by CheckPENesting, so a
  // reference holding "(a" without the matching ')' is refused.
  while (FFilter->ReadChar() == u'%') {
    SkipInputChar();
    WideString value;
    ParsePEReference(false, value);
    CheckPENesting(value);
    SkipWhitespace(true);
  }
  if (TryReadString(u"EMPTY")) {
    if (OnDTDElementStart) OnDTDElementStart(this, sName, xpctEmpty);
    SetElementInfo(sName, xpctEmpty, {});
  } else if (TryReadString(u"ANY")) {
    if (OnDTDElementStart) OnDTDElementStart(this, sName, xpctAny);
    SetElementInfo(sName, xpctAny, {});
  } else {
    Require(u"(");
    // The data buffer collects the model in a normalised form, such as "(a,b*)", which
    // SetElementInfo receives through TakeDataBuffer.
    ResetDataBuffer();
    AppendChar(u'(');
    SkipWhitespace(true);
    while (FFilter->ReadChar() == u'%') {
      if (bInternalSubset) Fail(xpmParameterEntityInInternalSubset);
      SkipInputChar();
      WideString value;
      ParsePEReference(false, value);
      SkipWhitespace(true);
    }
    // #PCDATA is reported as the first member of a choice, and the whole mixed group is then
    // closed with the sequence relation.
    if (TryReadString(u"#PCDATA")) {
      if (OnDTDElementStart) OnDTDElementStart(this, sName, xpctMixed);
      AppendData(u"#PCDATA");
      if (OnDTDElementGroupStart) OnDTDElementGroupStart(this);
      if (OnDTDElementContent) OnDTDElementContent(this, u"#PCDATA", xpoOnce, xprChoice);
      int occurrence = xpoOnce;
      ParseMixedContent(occurrence);
      if (OnDTDElementGroupEnd) OnDTDElementGroupEnd(this, occurrence, xprSequence);
      SetElementInfo(sName, xpctMixed, TakeDataBuffer(true));
    } else {
      if (OnDTDElementStart) OnDTDElementStart(this, sName, xpctChildren);
      if (OnDTDElementGroupStart) OnDTDElementGroupStart(this);
      ParseChildrenGroup(sName, 1);
      SetElementInfo(sName, xpctChildren, TakeDataBuffer(true));
    }
  }
  if (OnDTDElementEnd) OnDTDElementEnd(this, sName);
}

void TXpParser::SkipWhitespaceAndPEs() {
  // Whitespace and parameter references alternate until neither follows. Each reference's text
  // becomes the input, so whitespace inside it is skipped as well.
  for (;;) {
    SkipWhitespace(true);
    if (FFilter->ReadChar() != u'%') return;
    SkipInputChar();
    WideString value;
    ParsePEReference(false, value);
  }
}

void TXpParser::ParseMixedContent(int& wOccurrence) {
  SkipWhitespace(true);
  // ReadInputChar(false) is used as a peek here: the ')' is consumed by the SkipInputChar after
  // the loop. Each name before it must be preceded by '|', so "(#PCDATA|a|b)" adds a and b.
  while (ReadInputChar(false) != u')') {
    Require(u"|");
    AppendChar(u'|');
    SkipWhitespaceAndPEs();
    WideString name;
    ReadName(true, name);
    if (OnDTDElementContent) OnDTDElementContent(this, name, xpoOnce, xprChoice);
    AppendData(name);
    SkipWhitespaceAndPEs();
  }
  SkipInputChar();
  AppendChar(u')');
  wOccurrence = xpoOnce;
  // Read straight from the input with no whitespace skipped first, so "(#PCDATA) *" leaves the '*'
  // unread.
  if (FFilter->TryRead(u"*")) {
    AppendChar(u'*');
    wOccurrence = xpoZeroOrMore;
  }
}

namespace {
// The occurrence indicator that follows, consumed; xpoOnce when none does.
int ReadOccurrence(TXpParserInput& input, WideString& model) {
  // The indicator is both consumed and appended to the model text, so "a+" adds a '+' and answers
  // xpoOneOrMore.
  switch (input.ReadChar()) {
    case u'?':
      model.push_back(u'?');
      input.SkipChar();
      return xpoOptional;
    case u'*':
      model.push_back(u'*');
      input.SkipChar();
      return xpoZeroOrMore;
    case u'+':
      model.push_back(u'+');
      input.SkipChar();
      return xpoOneOrMore;
    default:
      return xpoOnce;
  }
}
}  // namespace

void TXpParser::ParseChildrenGroup(const WideString& sElement, int depth) {
  // The outermost group is called with depth 1, and each nested '(' adds one, so a model nested
  // deeper than the bound fails before any further recursion.
  if (depth > kXpMaxContentModelNesting)
    FailText(u"Content model nesting deeper than " + XpFormat(u"%d", {kXpMaxContentModelNesting}) +
             u" levels in: " + sElement);
  // Each particle consumes the separator that follows it. The loop therefore only has to peek for
  // the ')' that ends the group.
  do {
    SkipWhitespace(true);
    ParseContentParticle(sElement, depth);
    SkipWhitespace(true);
  } while (ReadInputChar(false) != u')');
  SkipInputChar();
  AppendChar(u')');
  SkipWhitespace(true);
  int occurrence = ReadOccurrence(*FFilter, FDataBuffer);
  SkipWhitespace(true);
  // The separator after a group's ')' belongs to the enclosing group and is consumed here. In
  // "(a,(b|c)*,d)" the inner group is closed with '*' and the sequence relation that its following
  // ',' gives.
  int relation = xprSequence;
  if (FFilter->TryRead(u",")) {
    AppendChar(u',');
  } else if (FFilter->TryRead(u"|")) {
    AppendChar(u'|');
    relation = xprChoice;
  }
  if (OnDTDElementGroupEnd) OnDTDElementGroupEnd(this, occurrence, relation);
}

void TXpParser::ParseContentParticle(const WideString& sElement, int depth) {
  WideString value;
  // The referenced text is pushed as the input, so the particle is read from it.
  if (FFilter->ReadChar() == u'%') {
    SkipInputChar();
    ParsePEReference(false, value);
  }
  // A nested group returns right after ParseChildrenGroup, which has already consumed the group's
  // occurrence and trailing separator.
  if (TryReadString(u"(")) {
    AppendChar(u'(');
    if (OnDTDElementGroupStart) OnDTDElementGroupStart(this);
    ParseChildrenGroup(sElement, depth + 1);
    return;
  }
  WideString name;
  ReadName(true, name);
  AppendData(name);
  int occurrence = ReadOccurrence(*FFilter, FDataBuffer);
  SkipWhitespaceAndPEs();
  // The relation reported with a particle is that of the separator after it. The last particle
  // before ')' is reported as a sequence.
  int relation = xprSequence;
  char16_t c = ReadInputChar(false);
  if (c == u',') {
    SkipInputChar();
    AppendChar(u',');
  } else if (c == u'|') {
    SkipInputChar();
    AppendChar(u'|');
    relation = xprChoice;
  } else if (c != u')') {
    // Any unit other than ',', '|' or ')' after a particle is refused and quoted in the message.
    Fail(xpmBadContentSeparator, WideString(1, c));
  }
  if (OnDTDElementContent) OnDTDElementContent(this, name, occurrence, relation);
}

// ---------------------------------------------------------------------------
// Attribute-list declarations

void TXpParser::ParseAttlistDecl() {
  RequireWhitespace();
  WideString element;
  ReadName(true, element);
  RequireWhitespace();
  if (OnDTDAttlistStart) OnDTDAttlistStart(this, element);
  // FAttrEnum is cleared for each definition, so OnDTDAttDefinition sees only the tokens of the
  // definition just read.
  while (FFilter->ReadChar() != u'>' && !FFilter->isEOF()) {
    FAttrEnum.clear();
    ParseAttDef(element);
    SkipWhitespaceAndPEs();
  }
  Require(u">");
  SkipWhitespace(false);
  if (OnDTDAttlistEnd) OnDTDAttlistEnd(this);
}

void TXpParser::ParseAttDef(const WideString& sElemName) {
  SkipWhitespaceAndPEs();
  WideString name;
  ReadName(true, name);
  RequireWhitespace();
  int type = ParseAttType(sElemName);
  WideString enumeration;
  // Only these two types have their tokens in the data buffer, built by ParseEnumeration, for
  // example "(x|y)".
  if (type == xpatEnumeration || type == xpatNOTATION) enumeration = TakeDataBuffer(true);
  RequireWhitespace();
  ParseAttDefault(sElemName, name, type, enumeration);
}

int TXpParser::ParseAttType(const WideString& sElemName) {
  if (FFilter->ReadChar() == u'%') {
    SkipInputChar();
    WideString value;
    ParsePEReference(false, value);
  }
  if (TryReadString(u"(")) {
    ParseEnumeration();
    return xpatEnumeration;
  }
  WideString keyword;
  ReadName(true, keyword);
  if (keyword == u"NOTATION") ParseNotationType();
  // The keyword is matched against FAttributeType without regard to case. A NOTATION keyword first
  // has its token list read, and then its code is looked up like any other keyword.
  WideString folded = XpFoldCase(keyword);
  for (const auto& [text, code] : FAttributeType)
    if (XpFoldCase(WideString(text)) == folded) return code;
  // An unknown keyword is reported together with the element it was declared for, as in "(FOO) in
  // element a".
  Fail(xpmIllegalAttributeType, u"(" + keyword + u") in element " + sElemName);
}

void TXpParser::ParseNotationType() {
  RequireWhitespace();
  Require(u"(");
  ParseEnumeration();
}

void TXpParser::ParseEnumeration() {
  ResetDataBuffer();
  AppendChar(u'(');
  // Each token is added both to FAttrEnum and to the model text, and whitespace and parameter
  // references after it are skipped. For "( x | y )" the buffer ends as "(x|y)".
  auto nextToken = [this] {
    SkipWhitespace(true);
    if (FFilter->ReadChar() == u'%') {
      SkipInputChar();
      WideString value;
      ParsePEReference(false, value);
    }
    WideString token;
    ReadName(false, token);
    FAttrEnum.push_back(token);
    AppendData(token);
    SkipWhitespaceAndPEs();
  };
  nextToken();
  while (ReadInputChar(false) != u')') {
    Require(u"|");
    AppendChar(u'|');
    nextToken();
  }
  SkipInputChar();
  AppendChar(u')');
}

void TXpParser::ParseAttDefault(const WideString& sElemName, const WideString& sAttrName, int wType,
                                const WideString& sEnum) {
  if (FFilter->ReadChar() == u'%') {
    SkipInputChar();
    WideString value;
    ParsePEReference(false, value);
    RequireWhitespace();
  }
  int kind = xpdkValue;
  WideString value;
  bool reference = false;
  // What character references gave as '&', tab or line end is written as a
  // reference again where the default is later read, so that it is read as
  // the character once more, neither markup nor whitespace to normalise.
  std::vector<std::size_t> marks;
  // fCharRefMarks points at the local vector only while ParseLiteral runs. It is reset even when
  // ParseLiteral throws, so no pointer to the vector outlives this call.
  auto readValue = [&] {
    fCharRefMarks = &marks;
    try {
      ParseLiteral(1, reference, value);
    } catch (...) {
      fCharRefMarks = nullptr;
      throw;
    }
    fCharRefMarks = nullptr;
  };
  if (TryReadString(u"#")) {
    if (TryReadString(u"FIXED")) {
      kind = xpdkFixed;
      RequireWhitespace();
      readValue();
    } else if (TryReadString(u"REQUIRED")) {
      kind = xpdkRequired;
    } else if (TryReadString(u"IMPLIED")) {
      kind = xpdkImplied;
    } else {
      WideString word;
      ReadName(false, word);
      Fail(xpmIllegalDefaultKeyword, word);
    }
  } else {
    readValue();
  }
  // Only the first undeclared entity is kept. Once one is recorded, later defaults are not
  // scanned.
  if (fInternalSubset && fUndeclaredInDefault.empty()) {
    // The references kept as written: every '&' but those character
    // references gave.
    std::size_t next = 0;
    for (std::size_t at = value.find(u'&'); at != WideString::npos; at = value.find(u'&', at + 1)) {
      while (next < marks.size() && marks[next] < at) ++next;
      // An '&' that a character reference produced, as in "&#38;", is not the start of an entity
      // reference and is skipped.
      if (next < marks.size() && marks[next] == at) continue;
      const std::size_t end = value.find(u';', at);
      // Scanning stops at the first '&' with no ';' after it.
      if (end == WideString::npos) break;
      const WideString name = value.substr(at + 1, end - at - 1);
      if (GetEntityClass(name, false) == xpecUndeclared) {
        fUndeclaredInDefault = name;
        break;
      }
    }
  }
  WideString literal;
  // Each marked unit is written back as a decimal reference. A tab at index 1 of "x\ty" gives
  // "x&#9;y". With no marks the literal stays empty.
  if (!marks.empty()) {
    std::size_t from = 0;
    for (std::size_t at : marks) {
      literal.append(value, from, at - from);
      literal += u"&#" + XpFormat(u"%d", {static_cast<int>(value[at])}) + u";";
      from = at + 1;
    }
    literal.append(value, from, WideString::npos);
  }
  AddAttributeInfo(sElemName, sAttrName, wType, sEnum, value, kind, literal);
  if (OnDTDAttDefinition) OnDTDAttDefinition(this, sAttrName, wType, FAttrEnum, kind, value);
}

// ---------------------------------------------------------------------------
// Entity and notation declarations

void TXpParser::ParseEntityDecl() {
  RequireWhitespace();
  bool parameter = false;
  if (TryReadString(u"%")) {
    parameter = true;
    RequireWhitespace();
  }
  WideString name;
  ReadName(true, name);
  RequireWhitespace();
  char16_t quote = FFilter->ReadChar();
  if (quote == u'"' || quote == u'\'') {
    bool reference = false;
    WideString value;
    // Parameter references inside the literal are recognised, and the flag added, everywhere
    // except in the internal subset itself when no external entity is being read.
    ParseLiteral(1 | kXpLiteralRawWhitespace | (fInternalSubset && !InExternalEntity() ? 0 : kXpLiteralParameterRefs), reference, value);
    // When ParseLiteral reports no reference, the value of a general entity may not hold '%', '&'
    // or the quote that opened it. The first such unit is reported.
    if (!reference && !parameter)
      for (char16_t c : value)
        if (c == u'%' || c == u'&' || c == quote) Fail(xpmInvalidEntityValueChar, Quoted(WideString(1, c)));
    AddInternalEntity(name, value, parameter);
    if (OnDTDEntityInternal) OnDTDEntityInternal(this, parameter, name, value);
  } else {
    WideString publicId, systemId, notation;
    ParseExternalID(false, publicId, systemId);
    if (systemId.empty()) Fail(xpmSystemIdMissing, Quoted(name));
    // NDATA is looked for only after whitespace that follows the external id. A parameter entity
    // may not name a notation.
    if (XpIsXmlWhitespace(FFilter->ReadChar())) {
      SkipWhitespace(true);
      if (TryReadString(u"NDATA")) {
        if (parameter) Fail(xpmNDataInParameterEntity);
        RequireWhitespace();
        ReadName(true, notation);
      }
    }
    // A notation name makes the entity unparsed; without one it is an ordinary external entity.
    if (notation.empty())
      AddExternalEntity(name, publicId, systemId, parameter);
    else
      AddUnparsedEntity(name, publicId, systemId, notation);
    if (OnDTDEntityExternal) OnDTDEntityExternal(this, parameter, name, publicId, systemId, notation);
  }
  SkipWhitespace(true);
  Require(u">");
}

void TXpParser::ParseNotationDecl() {
  RequireWhitespace();
  WideString name, publicId, systemId;
  ReadName(true, name);
  RequireWhitespace();
  ParseExternalID(true, publicId, systemId);
  // Either identifier is enough for a notation; a declaration with neither is refused.
  if (publicId.empty() && systemId.empty()) Fail(xpmExternalModifierMissing, name);
  AddNotation(name, publicId, systemId);
  SkipWhitespace(true);
  Require(u">");
}

// ---------------------------------------------------------------------------
// Conditional sections and parameter entities

void TXpParser::ParseConditionalSection() {
  SkipWhitespace(true);
  // A parameter reference may supply the keyword; its text is pushed as the input before INCLUDE
  // or IGNORE is tried.
  if (FFilter->ReadChar() == u'%') {
    SkipInputChar();
    WideString value;
    ParsePEReference(false, value);
  }
  if (TryReadString(u"INCLUDE")) {
    SkipWhitespace(true);
    Require(u"[");
    // Its declarations are read by the declaration loop, up to the "]]>" in
    // this input.
    int open = 0;
    // Only INCLUDE frames count toward the nesting bound. Open entity frames are not counted.
    for (const TXpDeclarationFrame& frame : fDeclarationFrames) open += frame.Include ? 1 : 0;
    if (open >= kXpMaxConditionalNesting)
      FailText(u"Conditional section nesting deeper than " + XpFormat(u"%d", {kXpMaxConditionalNesting}) + u" levels");
    // The frame records the current input, so ReadDeclarations closes the section only at a "]]>"
    // read from that same input.
    fDeclarationFrames.push_back({true, FDocStack.size(), MarkInput()});
    if (OnDTDConditionalStart) OnDTDConditionalStart(this, xpcsInclude);
  } else if (TryReadString(u"IGNORE")) {
    SkipWhitespace(true);
    Require(u"[");
    SkipWhitespace(true);
    if (OnDTDConditionalStart) OnDTDConditionalStart(this, xpcsIgnore);
    ParseIgnoreSection();
    if (OnDTDConditionalEnd) OnDTDConditionalEnd(this);
  } else {
    Fail(xpmBadConditionalKeyword);
  }
}

void TXpParser::ParseIgnoreSection() {
  const bool preserve = FPreserve;
  const int contentType = FCurrentElementContent;
  // Set only for the duration of the section, so that FlushCharData hands the ignored text on
  // unchanged as mixed content. Both values are restored afterwards.
  FPreserve = true;
  FCurrentElementContent = xpctMixed;
  const int line = FFilter->Line();
  const int column = FFilter->LinePos();
  WideString text;
  for (int depth = 1; depth > 0;) {
    // The error reports the line and column where the section's content began, not where the input
    // ended.
    if (FFilter->isEOF()) throw EXpParserError(line, column, FFilter->URL(), WideString(XpMessageText(xpmMalformedIgnoreSection)));
    // Nested sections are counted so that only the matching "]]>" ends the section. "a<![b]]>c]]>"
    // goes from depth 1 to 2, back to 1, then to 0, and the text keeps the final "]]>".
    if (FFilter->TryRead(u"<![")) {
      text += u"<![";
      ++depth;
    } else if (FFilter->TryRead(u"]]>")) {
      text += u"]]>";
      --depth;
    } else {
      text.push_back(FFilter->ReadAndSkipChar());
    }
  }
  AppendData(text);
  FlushCharData();
  FPreserve = preserve;
  FCurrentElementContent = contentType;
}

void TXpParser::ParsePEReference(bool bAppend, WideString& sValue) {
  WideString name;
  // The caller has already consumed the '%'. Whether the entity is open is taken right after its
  // name is read.
  ReadName(true, name);
  ExpandPEReference(name, IsEntityOpen(name), bAppend, sValue);
}

void TXpParser::ExpandPEReference(const WideString& name, bool open, bool bAppend, WideString& sValue) {
  // Marking the subset here turns off ParseDocTypeDecl's check for entities left undeclared in
  // defaults.
  if (fInternalSubset) fInternalSubsetHasPEs = true;
  RequireReferenceEnd();
  switch (GetEntityClass(name, true)) {
    case xpecUndeclared:
      throw EXpParserError(FFilter->Line(), FFilter->LinePos() - 3, FFilter->URL(),
                           WideString(XpMessageText(xpmUndeclaredEntity)) + name);
    case xpecInternal:
      sValue = GetEntityValue(name, true);
      CheckEntityReference(name, open);
      // When appending, the text goes into the data buffer and is charged to the expansion budget
      // here. When it is pushed as an input instead, it is not charged here.
      if (bAppend) {
        ChargeExpansion(static_cast<std::int64_t>(sValue.size()), name);
        AppendData(sValue);
      } else {
        PushEntityText(name, sValue, true);
      }
      break;
    case xpecExternal: {
      CheckEntityReference(name, open);
      WideString value;
      // The external entity is resolved into a local value that is not used afterwards; any input
      // it pushes is read by the caller's loop.
      ResolveExternalEntity(name, GetEntityPublicId(name, true), GetEntitySystemId(name, true), true, value);
      break;
    }
  }
}

void TXpParser::CheckPENesting(const WideString& sText) {
  // Only checks that '(' and ')' both occur or are both absent; counts are not compared. "(a"
  // fails and "(a|b)" passes, and so does ")(".
  bool opens = sText.find(u'(') != WideString::npos;
  bool closes = sText.find(u')') != WideString::npos;
  if (opens != closes) Fail(xpmParameterEntityNesting, sText);
}
