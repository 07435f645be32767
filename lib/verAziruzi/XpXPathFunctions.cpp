// The function library: the XPath 1.0 core functions, the host functions an
// XPath host offers, variable references and calls of unknown functions. What
// the document cannot answer comes from its callback events; every
// out-parameter starts empty.

#include <cmath>
#include <cstdint>

#include "lib/verAziruzi/XpDOMDtd.h"
#include "lib/verAziruzi/XpInet.h"
#include "lib/verAziruzi/XpXPathEval.h"

namespace {

// Counts, positions and the results of floor(), ceiling() and round() are turned into text here,
// because numbers travel between the operators as text.
WideString IntegerText(std::int64_t value) { return XpFormat(u"%d", {value}); }

// One argument, evaluated from the context node into fresh variables.
TXpWork Argument(TXpEvaluation& ev, TXpNode* contextNode) {
  // This is a default working value: node-set kind, no text and the shared empty list. The
  // caller's working list is therefore not carried into the argument.
  TXpWork argument;
  XpEvalExpr(ev, argument, contextNode);
  return argument;
}

WideString StringArgument(TXpEvaluation& ev, TXpNode* contextNode) {
  return XpChargedString(ev, Argument(ev, contextNode));
}

// The next argument after its required comma.
TXpWork NextArgument(TXpEvaluation& ev, TXpNode* contextNode) {
  // This consumes the comma, so the index sits on it and the argument's first token comes next.
  ev.Expect(xptok::Comma);
  return Argument(ev, contextNode);
}

WideString NextStringArgument(TXpEvaluation& ev, TXpNode* contextNode) {
  return XpChargedString(ev, NextArgument(ev, contextNode));
}

// A function's text result, charged as built.
void SetBuiltText(TXpEvaluation& ev, TXpWork& w, WideString text) {
  // The cost is 1 plus the length. It is charged before the text is stored, so an over-budget
  // result raises before it reaches the working value.
  ev.ChargeBuilt(text.size());
  w.SetText(xpetString, std::move(text));
}

void Close(TXpEvaluation& ev) { ev.Expect(xptok::CloseParen); }

// A node's text for key() and document(): an attribute's value, else Text.
WideString NodeText(TXpEvaluation& ev, const TXpNode* node) {
  // Non-attribute nodes go through XpChargedText with spaces added, which charges as it gathers.
  // An attribute's value is read directly, so it is charged here.
  if (node->NodeType() != ATTRIBUTE_NODE) return XpChargedText(ev, node, true);
  ev.ChargeBuilt(node->NodeValue().size());
  return node->NodeValue();
}

// The parent whose children count() and sum() without argument read.
TXpNode* ParentOf(const TXpNode* contextNode) {
  TXpNode* parent = contextNode->ParentNode();
  // For example, count() or sum() with no argument, evaluated from a node without a parent, raises
  // this error.
  if (!parent) throw TXpXPathException(u"Context node has no parent");
  return parent;
}

void SetNodeSet(TXpWork& w, std::shared_ptr<TXpNodeList> list) {
  w.SetList(std::move(list));
  // SetList leaves the kind alone. The kind must be set here because w may have held a string,
  // number or Boolean before.
  w.kind = xpetNodeSet;
}

// position() and last() read the context of the predicate (or of the whole
// query) that the context node is the candidate of; from any other node, the
// list in the working value.
void Position(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // When the context node is not the current candidate, the position is its index in the working
  // list plus one. For example, in the list [a, b, c], b gives 2.
  if (ev.candidate != contextNode) return w.SetText(xpetNumber, IntegerText(w.list->IndexOf(contextNode) + 1));
  int position = ev.candidatePosition;
  // On a reverse axis the count runs from the other end. With 5 nodes in the context list,
  // candidate position 2 becomes 5 - 2 + 1 = 4. A position of 0 stays 0.
  if (ev.reverseAxis && position > 0) position = ev.contextList->Length() - position + 1;
  w.SetText(xpetNumber, IntegerText(position));
}

void Last(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // When the context node is not the candidate, last() is the length of the working list.
  if (ev.candidate != contextNode) return w.SetText(xpetNumber, IntegerText(w.list->Length()));
  // On a '//' step the last of its name under the parent, as [n] counts there.
  const int last = ev.siblingCounting ? ev.RankAmongNamesakes(contextNode).second : ev.contextList->Length();
  w.SetText(xpetNumber, IntegerText(last));
}

void Count(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  if (ev.NextIs(xptok::CloseParen)) {
    // With no argument, this counts every child node of the parent, of any type.
    w.SetText(xpetNumber, IntegerText(ParentOf(contextNode)->ChildNodes()->Length()));
  } else {
    const TXpWork argument = Argument(ev, contextNode);
    // An argument that is not a node-set gives 0 rather than an error.
    w.SetText(xpetNumber, IntegerText(argument.kind == xpetNodeSet ? argument.list->Length() : 0));
  }
  Close(ev);
}

void Sum(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // Each text is read as it comes: the texts of a long list together could
  // outgrow memory.
  double total = 0;
  bool numbers = true;
  auto add = [&](const WideString& text) {
    ev.ChargeBuilt(text.size());
    // Once one text fails to read as a number, later texts are no longer parsed, but they are
    // still charged. For example, the texts "1", "2" and "x" end as NaN.
    const std::optional<double> value = numbers ? XpReadNumber(text) : std::nullopt;
    if (value) total += *value;
    else numbers = false;
  };
  if (ev.NextIs(xptok::CloseParen)) {
    // With no argument, the node values of the parent's children are summed.
    for (const TXpNode* child : ParentOf(contextNode)->ChildNodes()->Nodes()) add(child->NodeValue());
  } else {
    const TXpWork argument = Argument(ev, contextNode);
    // An argument that is not a node-set adds nothing, so the total stays 0.
    if (argument.kind == xpetNodeSet)
      for (const TXpNode* node : argument.list->Nodes())
        add(node->NodeType() == ATTRIBUTE_NODE ? node->StringValue() : XpChargedStringValue(ev, node));
  }
  XpSkipToNextCloseParen(ev.tokens, ev.index);
  // A text that was not a number makes the result the string NaN, with string kind rather than
  // number kind.
  if (!numbers) return w.SetText(xpetString, u"NaN");
  try {
    // If formatting the total raises EConvertError, the result is the string NaN as well.
    w.SetText(xpetNumber, XpChargedNumberText(ev, total));
  } catch (const EConvertError&) {
    w.SetText(xpetString, u"NaN");
  }
}

// floor(), ceiling() and round() answer whole numbers exact to 64 bits, as a
// survey's sums and products of coordinates easily pass 32.
WideString WholeNumberText(double whole, const char16_t* function) {
  // -2^63 is the least; 2^63 itself is already beyond.
  if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
    throw EConvertError(WideString(function) + u"() of a value without a 64-bit integer form");
  // The range check above makes this cast well defined. For example, floor(2.5e9) gives
  // "2500000000", which is beyond 32 bits. NaN and infinities raise instead.
  return IntegerText(static_cast<std::int64_t>(whole));
}

bool StartsWith(const WideString& a, const WideString& b) {
  // An empty text starts only with an empty prefix.
  if (a.empty()) return b.empty();
  // An empty prefix starts every non-empty text.
  if (b.empty()) return true;
  // Only the first b.size() characters of a are compared.
  return a.size() >= b.size() && XpSameLeft(a, b, static_cast<int>(b.size()));
}

void Substring(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString text = StringArgument(ev, contextNode);
  const std::int64_t start = XpChargedInteger(ev, NextArgument(ev, contextNode));
  // The length is computed in 64 bits so that a start past the end gives a negative length instead
  // of wrapping. By default the length runs to the end: for "abcdef" with start 3, it is 6 - 3 + 1
  // = 4, giving "cdef".
  std::int64_t length = static_cast<std::int64_t>(text.size()) - start + 1;
  if (ev.NextIs(xptok::Comma)) length = XpChargedInteger(ev, NextArgument(ev, contextNode));
  Close(ev);
  // A start below 1, a length below 1 or a start past the end gives the empty string. A length
  // that reaches past the end is cut by substr: ("abc", 2, 10) gives "bc".
  if (start < 1 || length < 1 || start > static_cast<std::int64_t>(text.size())) return w.SetText(xpetString, {});
  SetBuiltText(ev, w, text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

// substring-before() and substring-after().
void SubstringAround(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode, bool after) {
  const WideString text = StringArgument(ev, contextNode);
  const WideString mark = NextStringArgument(ev, contextNode);
  Close(ev);
  ev.ChargeScanned(text.size() + mark.size());
  // XpPosWide gives a 1-based place, and 0 when the mark is absent. For "key=value" with mark "=",
  // the place is 4. The text before is substr(0, 3) = "key", and the text after is substr(4) =
  // "value".
  const int position = XpPosWide(mark, text);
  if (position == 0) return w.SetText(xpetString, {});
  SetBuiltText(ev, w, after ? text.substr(position - 1 + mark.size()) : text.substr(0, position - 1));
}

// The language of the nearest xml:lang on the context node's element or its
// ancestors, for a node of any type (an attribute's parent is its element). An
// empty xml:lang says "no language" for what lies below it.
void Lang(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString language = StringArgument(ev, contextNode);
  Close(ev);
  // An empty language matches nothing and is answered without walking the ancestors.
  if (language.empty()) return w.SetBoolean(false);
  for (const TXpNode* node = contextNode; node; node = node->ParentNode()) {
    // Each step up the ancestors costs a unit, so a deep tree cannot be walked for free for every
    // candidate.
    ev.Charge(1);
    if (node->NodeType() != ELEMENT_NODE) continue;
    const TXpNode* attribute = node->Attributes() ? node->Attributes()->GetNamedItem(u"xml:lang") : nullptr;
    if (!attribute) continue;
    ev.ChargeBuilt(attribute->NodeValue().size() + language.size());
    // The nearest element carrying xml:lang decides, and no ancestor above it is looked at. Only
    // the first language.size() characters of its value are compared. For example, "en-GB" asked
    // for "en" compares "en" with "en".
    return w.SetBoolean(XpSameLeftText(attribute->NodeValue(), language, static_cast<int>(language.size())));
  }
  w.SetBoolean(false);
}

// local-name(), name() and namespace-uri() of the argument's first node.
WideString NamePart(TXpEvaluation& ev, int function, const TXpNode* node) {
  if (!node) return {};
  switch (node->NodeType()) {
    case ELEMENT_NODE:
      // For elements, local-name() gives the local name, name() gives the node name, and
      // namespace-uri() gives the charged URI search.
      if (function == xptok::FnLocalName) return node->LocalName();
      return function == xptok::FnName ? node->NodeName() : XpChargedNamespaceURI(ev, node);
    case ATTRIBUTE_NODE: {
      const WideString local = node->LocalName();
      const WideString prefix = node->Prefix();
      // An attribute named xmlns has an empty local name.
      if (function == xptok::FnLocalName) return local == u"xmlns" ? WideString() : local;
      if (function == xptok::FnName) {
        if (local == u"xmlns") return {};
        // A prefixed declaration such as xmlns:a gives its local part, "a", as name(). Other
        // attributes give their node name.
        return prefix == u"xmlns" ? local : node->NodeName();
      }
      // Namespace declarations, prefixed or not, have an empty namespace URI.
      return prefix == u"xmlns" || local == u"xmlns" ? WideString() : XpChargedNamespaceURI(ev, node);
    }
    case PROCESSING_INSTRUCTION_NODE:
      // A processing instruction's name is its node name, and its namespace URI is empty.
      return function == xptok::FnNamespaceUri ? WideString() : node->NodeName();
    default:
      return {};
  }
}

void Key(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString name = StringArgument(ev, contextNode);
  const TXpWork value = NextArgument(ev, contextNode);
  Close(ev);
  auto list = XpNewList();
  TXpDocument* document = ev.Document();
  // Without an OnKeyLookup handler the result is an empty node-set.
  if (document && document->OnKeyLookup) {
    if (value.kind == xpetNodeSet) {
      // A node-set value makes one lookup per node, each with that node's text. Any other value is
      // looked up once by its text.
      for (const TXpNode* node : value.list->Nodes())
        document->OnKeyLookup(document, name, NodeText(ev, node), list.get());
    } else {
      document->OnKeyLookup(document, name, value.text, list.get());
    }
  }
  SetNodeSet(w, std::move(list));
}

void Document(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  TXpDocument* owner = ev.Document();
  // The handler is required before any argument is read, so a missing handler raises before the
  // arguments are evaluated.
  if (!owner || !owner->OnResolveDocument)
    throw TXpXPathException(XpFormatMessage(xpmNoFunctionHandler, {u"document"}));
  auto list = XpNewList();
  const TXpWork href = Argument(ev, contextNode);
  bool haveBase = false;
  WideString base;
  if (ev.Accept(xptok::Comma)) {
    const TXpWork second = Argument(ev, contextNode);
    // The second argument must be a node-set. Its string value becomes the base for every
    // location.
    if (second.kind != xpetNodeSet)
      throw TXpXPathException(
          XpFormatMessage(xpmNodeSetExpected, {XpFormatMessage(xpmDocumentSecondParameter)}));
    haveBase = true;
    base = XpChargedString(ev, second);
  }
  auto resolve = [&](const WideString& location, const WideString& baseURI) {
    TXpDocument* root = nullptr;
    owner->OnResolveDocument(ev.node, location, baseURI, root);
    // A location the handler leaves unresolved adds no node to the result.
    if (root) list->Add(root);
  };
  if (href.kind != xpetNodeSet) {
    // A single text location takes the second argument's base, or an empty base when there is
    // none.
    resolve(href.text, base);
  } else {
    // Each node's own base URI applies unless a second argument gave one.
    for (const TXpNode* node : href.list->Nodes()) resolve(NodeText(ev, node), haveBase ? base : node->BaseURI());
  }
  Close(ev);
  SetNodeSet(w, std::move(list));
}

void UnparsedEntityUri(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString name = StringArgument(ev, contextNode);
  Close(ev);
  const TXpDocument* document = ev.Document();
  const TXpNode* docType = nullptr;
  // Only the first document-type child of the document is used.
  if (document)
    for (const TXpNode* child : document->ChildNodes()->Nodes())
      if (child->NodeType() == DOCUMENT_TYPE_NODE) {
        docType = child;
        break;
      }
  if (!docType) throw TXpXPathException(XpFormatMessage(xpmNoDtdForUnparsedEntity, {XpQuotedText(name)}));
  std::vector<const TXpNode*> entities;
  // The internal declarations are visited first, then the external subset. Each declaration of the
  // name is kept, so that duplicates can be detected.
  XpVisitDeclarations(ev, docType, [&](const TXpNode* node) {
    if (node->NodeType() == DTD_ENTITY_NODE && node->NameMatches(name)) entities.push_back(node);
  });
  // A name the DTD does not declare has no URI.
  if (entities.empty()) return w.SetText(xpetString, {});
  // A name declared more than once is an error, not a choice of the first declaration.
  if (entities.size() > 1)
    throw TXpXPathException(XpFormatMessage(xpmMultipleEntityDeclarations, {XpQuotedText(name)}));
  const auto* entity = static_cast<const TXpDTDEntity*>(entities.front());
  // An entity without a notation name is not unparsed, so asking for its URI is an error.
  if (entity->NotationName().empty())
    throw TXpXPathException(XpFormatMessage(xpmNotUnparsedEntity, {XpQuotedText(name)}));
  // The entity's system identifier is made against a context built from its base URI with a file
  // name appended. The URL of the result is returned.
  const std::unique_ptr<TXpDirContext> base = TXpDirContext::Make(nullptr, entity->BaseURI() + u"dummy.xml");
  w.SetText(xpetString, TXpDirContext::Make(base.get(), entity->SystemID())->URL());
}

void FormatNumber(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString number = StringArgument(ev, contextNode);
  const WideString pattern = NextStringArgument(ev, contextNode);
  WideString format;
  if (ev.Accept(xptok::Comma)) {
    const TXpWork third = Argument(ev, contextNode);
    // Only a third argument that is not a node-set supplies the format name. A node-set leaves the
    // format empty.
    if (third.kind != xpetNodeSet) format = third.text;
  }
  Close(ev);
  TXpDocument* document = ev.Document();
  // Without an OnFormatNumber handler, the first argument's text is returned unchanged.
  if (!document || !document->OnFormatNumber) return w.SetText(xpetString, number);
  WideString formatted;
  document->OnFormatNumber(ev.node, number, pattern, format, formatted);
  w.SetText(xpetString, formatted);
}

void SystemProperty(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  const WideString name = StringArgument(ev, contextNode);
  Close(ev);
  // These three names are answered here without calling the handler. xsl:version alone has number
  // kind.
  if (name == u"xsl:version") return w.SetText(xpetNumber, u"1.0");
  if (name == u"xsl:vendor") return w.SetText(xpetString, u"Shoalwright");
  if (name == u"xsl:vendor-url") return w.SetText(xpetString, u"urn:shoalwright");
  WideString value;
  // Any other name gives the handler's answer, or the empty string when there is no handler.
  if (TXpDocument* document = ev.Document(); document && document->OnSystemProperty)
    document->OnSystemProperty(ev.node, name, value);
  w.SetText(xpetString, value);
}

void Variable(TXpEvaluation& ev, TXpWork& w, const WideString& name) {
  TXpValue* value = nullptr;
  if (TXpDocument* document = ev.Document(); document && document->OnVariableLookup)
    document->OnVariableLookup(ev.node, name, value);
  // An unknown variable gives the empty string, not an error.
  if (!value) return w.SetText(xpetString, {});
  // The value the handler hands back is owned and deleted here.
  const std::unique_ptr<TXpValue> owned(value);
  if (owned->ValueType() == xpetNodeSet) {
    auto list = XpNewList();
    // The nodes are copied into a fresh list before the value is deleted, so the working value
    // holds no list belonging to it.
    list->CopyList(owned->AsNodeSet());
    return SetNodeSet(w, std::move(list));
  }
  WideString text = owned->AsString();
  ev.ChargeBuilt(text.size());
  // The handler's own type is kept, so a number or Boolean keeps its kind.
  w.SetText(owned->ValueType(), std::move(text));
}

void UnknownFunction(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode, const WideString& name) {
  std::vector<WideString> arguments;
  while (!ev.Accept(xptok::CloseParen)) {
    // Commas between arguments are optional on each round.
    ev.Accept(xptok::Comma);
    arguments.push_back(StringArgument(ev, contextNode));
    // Each argument must end at a ',' or the ')': a token that starts no
    // expression would otherwise stop the reading for good.
    if (!ev.NextIs(xptok::Comma) && !ev.NextIs(xptok::CloseParen))
      throw TXpDOMException::CreateValue(ecExpectedToken, xptok::CloseParen);
  }
  WideString result;
  if (TXpDocument* document = ev.Document(); document && document->OnFunction)
    document->OnFunction(ev.node, name, arguments, result);
  // The result is always string kind, and empty without an OnFunction handler.
  w.SetText(xpetString, result);
}

}  // namespace

void XpEvalFunction(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // The index is on the function's token when this is called. For a variable, the token's text is
  // its name.
  const TXpToken& token = ev.tokens[ev.index];
  const int function = token.id;
  // A variable reference has no parentheses, so it returns before the '(' is expected.
  if (function == xptok::Variable) return Variable(ev, w, token.text);
  TXpDocument* document = ev.Document();
  // element-available() fails before its argument is read.
  if (function == xptok::FnElementAvailable && (!document || !document->OnElementAvailable))
    throw TXpXPathException(XpFormatMessage(xpmNoFunctionHandler, {u"element-available"}));
  // Every other function consumes its '(' here.
  ev.Expect(xptok::OpenParen);
  switch (function) {
    case xptok::UnknownFunction: return UnknownFunction(ev, w, contextNode, token.text);
    case xptok::FnLast:
      // last() and position() take no arguments, so their ')' is closed before the context is
      // read.
      Close(ev);
      return Last(ev, w, contextNode);
    case xptok::FnPosition:
      Close(ev);
      return Position(ev, w, contextNode);
    case xptok::FnCount: return Count(ev, w, contextNode);
    case xptok::FnSum: return Sum(ev, w, contextNode);
    case xptok::FnCurrent: {
      Close(ev);
      TXpNode* current = nullptr;
      // Without a handler, or with a null answer from it, current() is an empty node-set.
      if (document && document->OnCurrentNode) document->OnCurrentNode(ev.node, current);
      auto list = XpNewList();
      if (current) list->Add(current);
      return SetNodeSet(w, std::move(list));
    }
    case xptok::FnTrue:
    case xptok::FnFalse:
      Close(ev);
      return w.SetBoolean(function == xptok::FnTrue);
    case xptok::FnSubstring: return Substring(ev, w, contextNode);
    case xptok::FnSubstringBefore: return SubstringAround(ev, w, contextNode, false);
    case xptok::FnSubstringAfter: return SubstringAround(ev, w, contextNode, true);
    case xptok::FnLang: return Lang(ev, w, contextNode);
    case xptok::FnKey: return Key(ev, w, contextNode);
    case xptok::FnDocument: return Document(ev, w, contextNode);
    case xptok::FnUnparsedEntityUri: return UnparsedEntityUri(ev, w, contextNode);
    case xptok::FnFormatNumber: return FormatNumber(ev, w, contextNode);
    case xptok::FnSystemProperty: return SystemProperty(ev, w, contextNode);
    case xptok::FnConcat: {
      // Each piece is charged as it is added: the joined text is what grows.
      WideString text = StringArgument(ev, contextNode);
      while (ev.Accept(xptok::Comma)) {
        // The first piece is read from an empty working value. Each later piece starts from the
        // caller's working list.
        TXpWork next = TXpWork::FreshWith(w.list);
        XpEvalExpr(ev, next, contextNode);
        text += XpChargedString(ev, next);
      }
      Close(ev);
      return w.SetText(xpetString, std::move(text));
    }
    case xptok::FnStartsWith:
    case xptok::FnContains: {
      const WideString a = StringArgument(ev, contextNode);
      const WideString b = NextStringArgument(ev, contextNode);
      Close(ev);
      ev.ChargeScanned(a.size() + b.size());
      // contains() holds when b is found anywhere in a, which means XpPosWide gives a place of 1
      // or more.
      return w.SetBoolean(function == xptok::FnStartsWith ? StartsWith(a, b) : XpPosWide(b, a) > 0);
    }
    case xptok::FnTranslate: {
      const WideString text = StringArgument(ev, contextNode);
      const WideString from = NextStringArgument(ev, contextNode);
      const WideString to = NextStringArgument(ev, contextNode);
      Close(ev);
      return SetBuiltText(ev, w, XpTranslate(text, from, to));
    }
    case xptok::FnFunctionAvailable: {
      const WideString name = StringArgument(ev, contextNode);
      Close(ev);
      // The function name list is checked first. The handler is asked only when the name is not
      // found there.
      bool available = XpFunctionNames() && XpFunctionNames()->Exists(name);
      if (!available && document && document->OnFunctionAvailable)
        document->OnFunctionAvailable(ev.node, name, available);
      return w.SetBoolean(available);
    }
    case xptok::FnElementAvailable: {
      const WideString name = StringArgument(ev, contextNode);
      Close(ev);
      bool available = false;
      // The check before the '(' guarantees that both the document and the handler are set here.
      document->OnElementAvailable(ev.node, name, available);
      return w.SetBoolean(available);
    }
    default: break;
  }
  // The functions of one argument.
  const TXpWork argument = Argument(ev, contextNode);
  Close(ev);
  switch (function) {
    // boolean() is not charged. The conversion builds no text.
    case xptok::FnBoolean: return w.SetBoolean(XpToBoolean(argument));
    case xptok::FnNumber: return w.SetText(xpetNumber, XpChargedNumberText(ev, XpChargedNumber(ev, argument)));
    case xptok::FnString: return w.SetText(xpetString, XpChargedString(ev, argument));
    case xptok::FnStringLength:
      // The length is the WideString's size, counted after the string is charged.
      return w.SetText(xpetNumber, IntegerText(static_cast<std::int64_t>(XpChargedString(ev, argument).size())));
    case xptok::FnNormalizeSpace: return SetBuiltText(ev, w, XpNormalizeSpace(XpChargedString(ev, argument)));
    case xptok::FnFloor:
      return w.SetText(xpetNumber, WholeNumberText(std::floor(XpChargedNumber(ev, argument)), u"floor"));
    case xptok::FnCeiling:
      return w.SetText(xpetNumber, WholeNumberText(std::ceil(XpChargedNumber(ev, argument)), u"ceiling"));
    case xptok::FnRound:
      // Under the default rounding mode, nearbyint sends halves to the even neighbour. So
      // round(2.5) gives 2 and round(3.5) gives 4.
      return w.SetText(xpetNumber, WholeNumberText(std::nearbyint(XpChargedNumber(ev, argument)), u"round"));
    case xptok::FnLocalName:
    case xptok::FnName:
    case xptok::FnNamespaceUri:
      return SetBuiltText(ev, w,
                          NamePart(ev, function, argument.kind == xpetNodeSet ? argument.list->Item(0) : nullptr));
    case xptok::FnGenerateId: {
      const TXpNode* first = argument.kind == xpetNodeSet ? argument.list->Item(0) : nullptr;
      // Only an element gets an identifier: "x" followed by its level code. Every other node, and
      // an empty set, gives the empty string.
      return w.SetText(xpetString,
                       first && first->NodeType() == ELEMENT_NODE ? u"x" + first->LevelCode() : WideString());
    }
    // Any other token here gives the empty string.
    default: return w.SetText(xpetString, {});
  }
}
