// The parser's frame: settings, entry points, opening sources, the main parse
// with its error capture, the input stack, the reading primitives and the
// pending-text buffer.

#include "lib/verAziruzi/XpParser.h"

#include <cstdio>
#include <filesystem>

#include "lib/verAziruzi/XpPlainScan.h"
#include "platform/LocalFiles.h"

namespace {

// Throws EAssertionFailed with the "XpParser: " prefix when a precondition of the caller does not
// hold.
void Check(bool condition, const char* what) {
  if (!condition) throw EAssertionFailed(std::string("XpParser: ") + what);
}

bool IsRegularFile(const WideString& path) { return localfiles::IsRegularFile(XpWideToUtf8(path)); }

// Restores the process's current folder when a parse through a file name ends.
class TCurrentFolderGuard {
public:
  // If the current folder cannot be read, fError stays set and the destructor leaves the folder
  // alone.
  TCurrentFolderGuard() { fFolder = std::filesystem::current_path(fError); }
  // Restoring uses the error_code overload, so a failure here is kept in fError rather than thrown
  // from a destructor.
  ~TCurrentFolderGuard() {
    if (!fError) std::filesystem::current_path(fFolder, fError);
  }
  TCurrentFolderGuard(const TCurrentFolderGuard&) = delete;
  TCurrentFolderGuard& operator=(const TCurrentFolderGuard&) = delete;

private:
  std::filesystem::path fFolder;
  std::error_code fError;
};

}  // namespace

// xpatEnumeration has no keyword because it is written as a parenthesised list, so the table holds
// codes 1 to 8 and 10.
const std::pair<std::u16string_view, int> TXpParser::FAttributeType[9] = {
    {u"CDATA", xpatCDATA},     {u"ID", xpatID},           {u"IDREF", xpatIDREF},
    {u"IDREFS", xpatIDREFS},   {u"ENTITY", xpatENTITY},   {u"ENTITIES", xpatENTITIES},
    {u"NMTOKEN", xpatNMTOKEN}, {u"NMTOKENS", xpatNMTOKENS}, {u"NOTATION", xpatNOTATION}};

TXpParser::TXpParser() = default;

// ClearParseState moves every suspended input back into FFilter, so resetting FFilter afterwards
// closes them all. Downloaded temporary files are then removed, and a failed remove is ignored.
TXpParser::~TXpParser() {
  ClearParseState();
  FFilter.reset();
  for (const WideString& name : FTempFiles) std::remove(XpWideToUtf8(name).c_str());
}

// Any index outside 0..ErrorCount()-1 answers the message text instead of throwing. For example,
// -1 or ErrorCount() itself gives that text.
WideString TXpParser::GetErrorMsg(int index) const {
  if (index < 0 || index >= ErrorCount()) return WideString(XpMessageText(xpmErrorIndexOutOfBounds));
  return FErrors[static_cast<std::size_t>(index)];
}

WideString TXpParser::CurrentInputDir() const {
  const TXpBaseDirContext* context = FFilter ? FFilter->DirContext() : nullptr;
  return context ? context->Dir() : WideString();
}

// During a parse this answers the live filter's encoding; afterwards it answers the value
// ParseMain recorded before dropping the filter.
TXpCharEncoding TXpParser::InCharSet() const { return FFilter ? FFilter->Format() : FInCharSet; }

// ---------------------------------------------------------------------------
// Entry points

bool TXpParser::ParseDataSource(const WideString& sSource) {
  // The guard restores the current folder whether this returns or throws.
  TCurrentFolderGuard folder;
  FFilter.reset();
  ClearParseState();
  BeginParse();
  // A missing or refused source throws out of OpenDataSource after it has added its own error
  // line; only a false answer adds this one.
  if (!OpenDataSource(nullptr, sSource, false)) {
    FErrors.push_back(WideString(XpMessageText(xpmCannotLoadSource)) + sSource);
    return false;
  }
  // These are read after BeginParse has cleared them. FDocLocation and fLocalDocument are what
  // InDocumentFolder checks external sources against.
  FDocLocation = FFilter->DirContext()->Dir();
  FDocName = FFilter->DirContext()->Filename();
  fLocalDocument = FFilter->DirContext()->ContextType() == xpdcLocal;
  ParseMain();
  return FErrors.empty();
}

bool TXpParser::ParseMemory(const void* aBuffer, int aSize) {
  // A negative size, or a null buffer with a non-zero size, raises EAssertionFailed before
  // anything is read.
  Check(aSize >= 0, "negative memory size");
  Check(aBuffer != nullptr || aSize == 0, "no memory to parse");
  TXpMemoryStream stream;
  stream.SetPointer(aBuffer, aSize);
  return ParseStream(stream);
}

bool TXpParser::ParseStream(TXpStream& oStream) {
  // FFilter is still set while a parse runs, so starting a parse from inside an event fails here.
  Check(!FFilter, "parse started while an input exists");
  BeginParse();
  // Only the bytes after the stream's position count. For example, 1000 remaining bytes make
  // ParseMain's bound 1048576 + 8 × 1000 = 1056576.
  fDocumentBytes = oStream.Size() - oStream.Position();
  auto filter = std::make_unique<TXpInCharFilter>(&oStream, BufferSize);
  // The caller owns the stream, so the filter must leave it open.
  filter->SetFreeStream(false);
  FFilter = std::make_unique<TXpFilterInput>(std::move(filter));
  ParseMain();
  return FErrors.empty();
}

// ---------------------------------------------------------------------------
// Opening sources

bool TXpParser::InDocumentFolder(const WideString& path) const {
  namespace fs = std::filesystem;
  // A document read from memory, a stream or the network has no folder; one
  // named without a folder lies in the current one.
  if (!fLocalDocument) return false;
  std::error_code error;
  // An empty FDocLocation means the document was named without a folder, so the process's current
  // folder is used.
  const fs::path location = FDocLocation.empty() ? fs::current_path(error) : fs::path(XpWideToUtf8(FDocLocation));
  if (error) return false;
  // weakly_canonical follows links for the parts that exist, so a link inside the folder that
  // points outside it is judged by its target.
  const fs::path folder = fs::weakly_canonical(location, error);
  if (error) return false;
  const fs::path target = fs::weakly_canonical(fs::path(XpWideToUtf8(path)), error);
  if (error) return false;
  // Component by component: "/lake2/x" is not in "/lake".
  auto in = target.begin();
  for (auto part = folder.begin(); part != folder.end(); ++part, ++in) {
    // A folder ending in '/' iterates as "/", "lake", "", and the empty last part must not be
    // compared.
    if (part->empty() && std::next(part) == folder.end()) break;  // the folder's trailing '/'
    if (in == target.end() || *in != *part) return false;
  }
  // The target needs at least one part beyond the folder. "/lake/a.dtd" in "/lake/" passes, while
  // "/lake" itself does not.
  return in != target.end();
}

bool TXpParser::OpenDataSource(const TXpBaseDirContext* base, const WideString& sSource, bool external) {
  // Make raises EXpException for a drive-style path named by an internet document, before any
  // check below.
  std::unique_ptr<TXpDirContext> context = TXpDirContext::Make(base, sSource);
  const WideString url = context->URL();
  // A network location is no folder of the document's; with the network off it
  // is refused below in those words.
  if (external && EntitiesFromDocumentFolderOnly &&
      (context->ContextType() == xpdcLocal ? !InDocumentFolder(url) : AllowRemoteSources))
    throw EXpParserError(0, 0, sSource, u"Reading outside the document's folder is off: " + url);
  std::unique_ptr<TXpFileStream> stream;
  switch (context->ContextType()) {
    case xpdcLocal:
      // Anything but a regular file counts as missing: a folder, or a pipe or
      // device whose open could wait for ever (the stream, too, opens only a
      // regular file, should the name change meanwhile).
      if (IsRegularFile(url)) stream = std::make_unique<TXpFileStream>(fmOpenRead | fmShareDenyWrite, url);
      break;
    case xpdcHTTP:
    case xpdcFTP: {
      if (!AllowRemoteSources) {
        // The program reads local files only; no network location is opened.
        WideString reason = u"Network access is off: " + url;
        // For the document itself the line goes into Errors before the throw; for an external
        // source only the exception carries it.
        if (!external) FErrors.push_back(XpFormatMessage(xpmErrorLine, {sSource, 0, 0, reason}));
        throw EXpParserError(0, 0, sSource, reason);
      }
      stream = context->ContextType() == xpdcHTTP ? XpHttpGetToTempFile(url, UserName, Password, FErrors)
                                                  : XpFtpGetToTempFile(url, UserName, Password, FErrors);
      if (stream) {
        // The temporary file is recorded before the size test, so an empty download is still
        // removed by the destructor.
        AddTempFile(stream->Filename());
        // An empty download is treated like a missing file.
        if (stream->Size() <= 0) stream.reset();
      }
      break;
    }
    default:
      return false;
  }
  if (!stream) {
    // Errors receives the source as it was named. The exception carries the resolved url quoted,
    // with each quote doubled: a'b becomes 'a''b'.
    FErrors.push_back(XpFormatMessage(xpmFileNotFound, {sSource}));
    throw EXpParserError(0, 0, sSource,
                         XpFormatMessage(xpmFileNotFound, {u"'" + XpReplaceAll(url, u"'", u"''") + u"'"}));
  }
  // Downloads arrive positioned at their end, so every stream is rewound before reading.
  stream->SetPosition(0);
  // Only the document's own size raises the expansion bound; an external entity's file never does.
  if (!external) fDocumentBytes = stream->Size();
  auto filter = std::make_unique<TXpInCharFilter>(stream.release(), BufferSize);
  // The context travels with the input, which is where CurrentResource and CurrentInputDir find
  // it.
  filter->SetDirContext(std::move(context));
  // This replaces FFilter, so the caller must already have suspended the current input
  // (PushExternalInput) or have none.
  FFilter = std::make_unique<TXpFilterInput>(std::move(filter));
  return true;
}

// ---------------------------------------------------------------------------
// The main parse

void TXpParser::BeginParse() {
  // Resets the per-document fields only; the input stack and the declaration tables are left to
  // ClearParseState.
  FErrors.clear();
  FPreserve = false;
  FIsStandAlone = false;
  FHasExternals = false;
  FXMLDecParsed = false;
  fExternalIsPE = false;
  FInCharSet = ceUnknown;
  FDocLocation.clear();
  FDocName.clear();
  fLocalDocument = false;
  fDocumentBytes = 0;
  FDataBuffer.clear();
  FAttrEnum.clear();
  fTagAttributeCount = 0;
  fTagFoldedNames.clear();
  fInputFloor = 0;
  fDeclarationFrames.clear();
  fInternalSubset = false;
  fInternalSubsetHasPEs = false;
  fUndeclaredInDefault.clear();
}

void TXpParser::ParseMain() {
  fExpansion.Used = 0;
  // The bound is the floor plus 8 characters per document byte, capped at 16777216. A document of
  // unknown size (0) gets exactly the floor.
  fExpansion.Bound = std::min(kXpMaxEntityExpansion,
                              kXpExpansionFloor + kXpExpansionPerByte * std::max<std::int64_t>(fDocumentBytes, 0));
  try {
    try {
      InitPredefinedEntities();
      if (OnStartDocument) OnStartDocument(this);
      ParseDocument();
    } catch (const EXpFilterError& error) {
      FErrors.push_back(
          XpFormatMessage(xpmErrorLine, {XpErrorDocument(error), error.Line(), error.LinePos(), error.Message()}));
      if (RaiseErrors) {
        if (OnEndDocument) OnEndDocument(this);
        ClearParseState();
        throw;
      }
    }
    if (OnEndDocument) OnEndDocument(this);
    ClearParseState();
  } catch (...) {
    ClearParseState();
    // This is recorded before the reset, because ClearParseState left the document's own input
    // current.
    FInCharSet = FFilter ? FFilter->Format() : ceUnknown;
    FFilter.reset();
    throw;
  }
  FInCharSet = FFilter ? FFilter->Format() : ceUnknown;
  FFilter.reset();
}

void TXpParser::ClearParseState() {
  // The document's own input is the first suspended one; it stays current so
  // that its encoding can be recorded.
  while (!FDocStack.empty()) {
    FFilter = std::move(FDocStack.back());
    FDocStack.pop_back();
  }
  FElementInfo.Clear();
  FEntityInfo.clear();
  fFirstParameterEntity.clear();
  fFirstGeneralEntity.clear();
  FNotationInfo.Clear();
  FCurrentElement.clear();
  FCurrentElementContent = xpctUndeclared;
  FCDATA = false;
  FPreserve = false;
  fInputFloor = 0;
  fDeclarationFrames.clear();
  fDeclaringBase.reset();
}

void TXpParser::Fail(int message, const WideString& detail) { FailText(WideString(XpMessageText(message)) + detail); }

void TXpParser::FailText(const WideString& text) {
  if (!FFilter) throw EXpParserError(0, 0, WideString(), text);
  throw EXpParserError(FFilter->Line(), FFilter->LinePos(), FFilter->URL(), text);
}

// ---------------------------------------------------------------------------
// Input stack

void TXpParser::PushDocument() {
  Check(FFilter != nullptr, "PushDocument without a current input");
  // FFilter is null afterwards until the caller installs the new input.
  FDocStack.push_back(std::move(FFilter));
}

void TXpParser::PopDocument() {
  Check(!FDocStack.empty(), "PopDocument with an empty input stack");
  FFilter = std::move(FDocStack.back());
  FDocStack.pop_back();
}

void TXpParser::PushString(const WideString& sText) {
  // Empty text pushes nothing. The pushed input has no entity name, so it counts neither toward
  // nesting nor as entity text.
  if (sText.empty()) return;
  PushDocument();
  FFilter = std::make_unique<TXpTextInput>(sText, WideString());
}

const TXpBaseDirContext* TXpParser::CurrentResource() const {
  if (FFilter && FFilter->DirContext()) return FFilter->DirContext();
  // Searches from the innermost suspended input outwards.
  for (auto it = FDocStack.rbegin(); it != FDocStack.rend(); ++it)
    if ((*it)->DirContext()) return (*it)->DirContext();
  return nullptr;
}

std::shared_ptr<const TXpBaseDirContext> TXpParser::CurrentResourceBase() {
  const TXpBaseDirContext* current = CurrentResource();
  if (!current) return nullptr;
  const TXpBaseDirContext* kept = fDeclaringBase.get();
  // The copy is reused while kind, folder and file name stay the same, so entities declared in one
  // file share one base.
  if (!kept || kept->ContextType() != current->ContextType() || kept->Dir() != current->Dir() ||
      kept->Filename() != current->Filename())
    fDeclaringBase = TXpDirContext::CopyOf(*current);
  return fDeclaringBase;
}

void TXpParser::PushExternalInput(const WideString& sIdentifier, const TXpBaseDirContext* base) {
  PushDocument();
  try {
    OpenDataSource(base, sIdentifier, true);
  } catch (...) {
    // Restores the suspended input so that reading continues where it was.
    PopDocument();
    throw;
  }
}

bool TXpParser::InExternalEntity() const {
  auto external = [](const TXpParserInput* input) {
    // Only a file input with an entity name counts; an internal entity's text is a TXpTextInput.
    return !input->EntityName.empty() && dynamic_cast<const TXpFilterInput*>(input) != nullptr;
  };
  if (FFilter && external(FFilter.get())) return true;
  for (const auto& input : FDocStack)
    if (external(input.get())) return true;
  return false;
}

bool TXpParser::IsEntityOpen(const WideString& sName) const {
  if (FFilter && FFilter->EntityName == sName) return true;
  for (const auto& input : FDocStack)
    if (input->EntityName == sName) return true;
  return false;
}

void TXpParser::CheckEntityReference(const WideString& sName, bool bOpenBeforeMatch) {
  if (bOpenBeforeMatch) Fail(xpmCircularReference, sName);
  // Counts every open input with an entity name, the current one included. With 64 such inputs
  // open, the next reference fails.
  int depth = FFilter && !FFilter->EntityName.empty() ? 1 : 0;
  for (const auto& input : FDocStack)
    if (!input->EntityName.empty()) ++depth;
  if (depth >= kXpMaxEntityNesting)
    FailText(u"Entity nesting deeper than " + XpFormat(u"%d", {kXpMaxEntityNesting}) + u" levels at: " + sName);
}

void TXpParser::ChargeExpansion(std::int64_t amount, const WideString& sName) {
  fExpansion.Used += amount;
  if (fExpansion.Exceeded()) FailText(u"Entity expansion limit exceeded at: " + sName);
}

void TXpParser::PushEntityText(const WideString& sName, const WideString& sText, bool bCounted) {
  if (bCounted) {
    // The reference is charged before the empty test, so even an empty entity costs its weight.
    // For example, 100 characters cost 116 from the document and 164 from inside another entity's
    // text.
    const std::int64_t reference = InEntityText() ? kXpNodeCharge : kXpReferenceCharge;
    ChargeExpansion(static_cast<std::int64_t>(sText.size()) + reference, sName);
  }
  if (sText.empty()) return;
  PushDocument();
  FFilter = std::make_unique<TXpTextInput>(sText, sName, fInAttributeValue);
}

const WideString* TXpParser::InnermostEntity() const {
  if (FFilter && !FFilter->EntityName.empty()) return &FFilter->EntityName;
  for (auto it = FDocStack.rbegin(); it != FDocStack.rend(); ++it)
    if (!(*it)->EntityName.empty()) return &(*it)->EntityName;
  return nullptr;
}

bool TXpParser::InEntityText() const {
  return FFilter && !FFilter->EntityName.empty() && dynamic_cast<const TXpTextInput*>(FFilter.get());
}

std::uint64_t TXpParser::MarkInput() {
  // Serial 0 means none yet. Serials only grow, so a later input at the same depth never matches
  // an older mark.
  if (FFilter->Serial == 0) FFilter->Serial = ++fInputSerial;
  return FFilter->Serial;
}

bool TXpParser::IsInputOpen(std::size_t depth, std::uint64_t serial) const {
  if (depth < FDocStack.size()) return FDocStack[depth]->Serial == serial;
  // A depth equal to the stack size names the current input.
  return depth == FDocStack.size() && FFilter && FFilter->Serial == serial;
}

bool TXpParser::LeaveEndedInputs() {
  while (CanLeaveInput() && FFilter->isEOF()) PopDocument();
  return false;
}

// ---------------------------------------------------------------------------
// Reading

char16_t TXpParser::ReadInputCharAtEnd(bool bConsume) {
  char16_t c = kXpEndOfInput;
  if (!IsEndOfInput()) c = FFilter->ReadChar();
  // Only a real character is consumed; end of input is never skipped.
  if (bConsume && c != kXpEndOfInput) FFilter->SkipChar();
  return c;
}

bool TXpParser::TryReadString(std::u16string_view keyword) {
  if (IsEndOfInput()) return false;
  bool matched = FFilter->TryRead(keyword);
  // A keyword matches only within one input; this call then leaves any inputs the match emptied.
  IsEndOfInput();
  return matched;
}

void TXpParser::SkipWhitespace(bool bCross) {
  for (;;) {
    while (XpIsXmlWhitespace(FFilter->ReadChar())) FFilter->SkipChar();
    // With bCross set, whitespace continues into suspended inputs once an entity's text ends.
    if (!bCross || !CanLeaveInput() || !FFilter->isEOF()) return;
    IsEndOfInput();
  }
}

void TXpParser::RequireWhitespace() {
  // Leaves ended inputs first, so whitespace that follows an entity's text is seen.
  IsEndOfInput();
  if (XpIsXmlWhitespace(FFilter->ReadChar())) {
    SkipWhitespace(true);
    return;
  }
  FailText(WideString(XpMessageText(xpmWhitespaceExpected)) + u"Line: " + XpFormat(u"%d", {FFilter->Line()}) + u" Position: " +
           XpFormat(u"%d", {FFilter->LinePos()}));
}

void TXpParser::Require(std::u16string_view keyword) {
  if (TryReadString(keyword)) return;
  // A one-character keyword may also be given by a character reference. Whatever ParseCharRef
  // appends to the pending text is cut back off.
  if (FFilter->TryRead(u"&#")) {
    std::size_t used = FDataBuffer.size();
    char16_t c = ParseCharRef();
    FDataBuffer.resize(used);
    if (keyword.size() == 1 && c == keyword[0]) return;
  }
  Fail(xpmExpectedString, u"'" + XpReplaceAll(WideString(keyword), u"'", u"''") + u"'");
}

// ---------------------------------------------------------------------------
// Pending text

// The buffer keeps its capacity, grown as texts need it: a small document never
// pays for a large one.
void TXpParser::ResetDataBuffer() { FDataBuffer.clear(); }

void TXpParser::AppendData(std::u16string_view text) { FDataBuffer.append(text); }

WideString TXpParser::TakeDataBuffer(bool bReset) {
  // Answers a copy; with bReset false the text also stays pending.
  WideString text = FDataBuffer;
  if (bReset) FDataBuffer.clear();
  return text;
}

void TXpParser::CollapseSpaces() {
  XpCollapseBlankRuns(FDataBuffer, [](char16_t c) { return c == u' '; });
}

void TXpParser::NormalizeWhitespace() { XpNormalizeBlanks(FDataBuffer); }
