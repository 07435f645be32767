// The expression levels of the evaluator, the conversions of a working value,
// and the value a selection answers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "lib/verAziruzi/XpDOMElement.h"
#include "lib/verAziruzi/XpXPathEval.h"
#include "platform/NumberText.h"

// Built once and shared by every caller. The static keeps one reference of its own, so any work
// value holding this list has a use count of at least two. OwnList therefore copies it before a
// write, which keeps it empty.
const std::shared_ptr<TXpNodeList>& TXpWork::SharedEmptyList() {
  static const std::shared_ptr<TXpNodeList> empty = XpNewList();
  return empty;
}

// Copy-on-write: a list that another work value or the shared empty list also holds is first
// replaced by a private copy, so growing it here never changes what the other holder sees. For
// example, after FreshWith(w.list) the operand and w share one list, and the union's left side
// gets its own copy before nodes are added.
TXpNodeList& TXpWork::OwnList() {
  if (list.use_count() > 1) {
    auto copy = XpNewList();
    copy->CopyList(list.get());
    list = std::move(copy);
  }
  return *list;
}

namespace {

[[noreturn]] void ThrowTooDeep() {
  throw TXpXPathTooDeep(u"Expression nesting deeper than " + XpFormat(u"%d", {kXpMaxNesting}) + u" levels");
}

}  // namespace

TXpEvaluation::Nesting::Nesting(TXpEvaluation& evaluation) : fEvaluation(evaluation) {
  if (++fEvaluation.fDepth > kXpMaxNesting) {
    // A constructor that throws gets no destructor call, so the increment is undone here;
    // otherwise the depth would stay one too high for the rest of the evaluation.
    --fEvaluation.fDepth;
    ThrowTooDeep();
  }
}

// Answers the node's 1-based place among its parent's children that share its name key, and how
// many such children there are; a node with no parent gets {0, 0}. Children named a, b, a give the
// second a {2, 2} and b {1, 1}. Each parent is surveyed once per evaluation and kept in
// fNamesakes, so ranking all of a parent's children costs one pass.
std::pair<int, int> TXpEvaluation::RankAmongNamesakes(const TXpNode* node) {
  const TXpNode* parent = node->ParentNode();
  if (!parent) return {0, 0};
  const TXpDocument* document = node->OwnerDocument();
  const bool ignoreCase = document && document->IgnoreCase();
  // Names that NameMatches takes for one another share a key.
  auto key = [ignoreCase](const TXpNode* child) {
    WideString name = child->NodeName();
    // Only ASCII a to z are raised, so with IgnoreCase "item" and "ITEM" share a key, while names
    // that differ in the case of other letters do not.
    if (ignoreCase)
      for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return name;
  };
  // try_emplace adds an empty entry only on the first request for this parent; added tells whether
  // its children still have to be counted.
  auto [found, added] = fNamesakes.try_emplace(parent);
  TNamesakes& namesakes = found->second;
  if (added) {
    const auto& children = parent->ChildNodes()->Nodes();
    // The pre-increment makes ranks start at 1: the first child of a name gets rank 1 and leaves
    // the count for that key at 1.
    Charge(1 + children.size());
    for (const TXpNode* child : children) namesakes.rank[child] = ++namesakes.count[key(child)];
  }
  const auto rank = namesakes.rank.find(node);
  // A node not found among the parent's children as surveyed gets {0, 0}.
  if (rank == namesakes.rank.end()) return {0, 0};
  return {rank->second, namesakes.count[key(node)]};
}

// Runs over the whole token list before evaluation, so an expression nested too deep is refused
// before any work is done. With a limit of N, at most N - 1 open brackets may be pending at once;
// "((a))" reaches depth 3. A closer at depth 1 has no matching opener and is passed over rather
// than lowering the count.
void XpCheckBracketNesting(const TXpTokens& tokens) {
  // The whole expression is one level, each '(' or '[' one more.
  int depth = 1;
  for (const TXpToken& token : tokens) {
    if (token.id == xptok::OpenParen || token.id == xptok::OpenBracket) {
      if (++depth > kXpMaxNesting) ThrowTooDeep();
    } else if ((token.id == xptok::CloseParen || token.id == xptok::CloseBracket) && depth > 1) {
      --depth;
    }
  }
}

// ---------------------------------------------------------------------------
// Conversions

WideString XpNodeStringValue(const TXpNode* node) {
  // An attribute's string value is read straight from NodeValue; every other node kind goes
  // through StringValue.
  return node->NodeType() == ATTRIBUTE_NODE ? node->NodeValue() : node->StringValue();
}

std::optional<double> XpReadNumber(const WideString& text) {
  // Empty text, and text that XpLooksNumeric turns down, is no number at once, sparing both
  // parsers.
  if (text.empty() || !XpLooksNumeric(text)) return std::nullopt;
  if (const auto value = numtext::ParseDouble(std::string(text.begin(), text.end()))) return value;
  // The rare numeric-looking rest: "-", "1.2.", fractions too small for a double.
  try {
    // The slower reader; the EConvertError it raises for text it cannot read becomes no number.
    return XpXPathStrToNumber(text);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

int XpTextToInteger(const WideString& text) {
  int value = 0;
  // Text that XpReadWholeNumber does not accept as a whole number gives 0, as does empty text.
  return XpReadWholeNumber(text, value) ? value : 0;
}

namespace {

// XpXPathStrToNumber, with 0 for a text that is no number.
double NumberOrZero(const WideString& text) { return XpReadNumber(text).value_or(0); }

WideString FirstStringValue(const TXpWork& w) {
  // Item(0) of an empty list gives no node here, so an empty node-set reads as the empty string.
  const TXpNode* first = w.list->Item(0);
  return first ? XpNodeStringValue(first) : WideString();
}

}  // namespace

// Walks the node's text as XpGatherTextVisiting gathers it. It charges one unit per node passed
// plus the length of each text or CDATA piece, so a subtree's cost follows both its size and its
// characters.
WideString XpChargedText(TXpEvaluation& ev, const TXpNode* node, bool addSpace) {
  // Charged for each node it passes, and for its text: most of a survey's
  // nodes add a few characters or none.
  return XpGatherTextVisiting(node, addSpace, [&ev](const TXpNode* piece) {
    const bool text = piece->NodeType() == TEXT_NODE || piece->NodeType() == CDATA_SECTION_NODE;
    ev.Charge(1 + (text ? piece->NodeValue().size() : 0));
  });
}

// Element, document, fragment, entity-reference and text nodes can hold a subtree's worth of text,
// so they take the charged walk. The remaining kinds yield one value, charged by its length after
// it is built.
WideString XpChargedStringValue(TXpEvaluation& ev, const TXpNode* node) {
  switch (node->NodeType()) {
    case ELEMENT_NODE:
    case DOCUMENT_NODE:
    case DOCUMENT_FRAGMENT_NODE:
    case ENTITY_REFERENCE_NODE:
    case TEXT_NODE:
    case CDATA_SECTION_NODE:
      return XpChargedText(ev, node, false);
    default: {
      WideString text = XpNodeStringValue(node);
      ev.ChargeBuilt(text.size());
      return text;
    }
  }
}

WideString XpChargedString(TXpEvaluation& ev, const TXpWork& w, bool all) {
  // Values that are not node-sets are already text; only their length is charged.
  if (w.kind != xpetNodeSet) {
    WideString text = XpToString(w);
    ev.ChargeBuilt(text.size());
    return text;
  }
  // Without all only the first node counts, and an empty node-set gives the empty string.
  if (!all) {
    const TXpNode* first = w.list->Item(0);
    return first ? XpChargedStringValue(ev, first) : WideString();
  }
  WideString text;
  // Each piece is charged before it is joined: the join is what could outgrow memory.
  for (const TXpNode* node : w.list->Nodes()) text += XpChargedStringValue(ev, node);
  return text;
}

// Each conversion costs kXpNumberCost, plus the length of the text as scanned for a value that is
// not a node-set. A node-set is read through its charged string, and text that is no number gives
// 0.
double XpChargedNumber(TXpEvaluation& ev, const TXpWork& w) {
  ev.Charge(kXpNumberCost);
  if (w.kind != xpetNodeSet) {
    ev.ChargeScanned(w.text.size());
    return XpToNumber(w);
  }
  return NumberOrZero(XpChargedString(ev, w));
}

// The same charges as XpChargedNumber, with the text read as a whole number and 0 where it is
// none.
int XpChargedInteger(TXpEvaluation& ev, const TXpWork& w) {
  ev.Charge(kXpNumberCost);
  if (w.kind != xpetNodeSet) {
    ev.ChargeScanned(w.text.size());
    return XpToInteger(w);
  }
  return XpTextToInteger(XpChargedString(ev, w));
}

WideString XpChargedNumberText(TXpEvaluation& ev, double value) {
  ev.Charge(kXpNumberCost);
  return XpXPathNumberToStr(value);
}

// NamespaceURI reports through its argument how many nodes it looked at while resolving, and each
// of them is charged.
WideString XpChargedNamespaceURI(TXpEvaluation& ev, const TXpNode* node) {
  std::size_t visited = 0;
  WideString uri = node->NamespaceURI(&visited);
  ev.Charge(1 + visited);
  return uri;
}

// Work values keep booleans and numbers as text. A boolean is true only for the text "true", a
// number is read through XpTextToInteger, and a node-set is true when it holds any node.
bool XpToBoolean(const TXpWork& w) {
  switch (w.kind) {
    case xpetNodeSet: return w.list->Length() > 0;
    case xpetBoolean: return w.text == u"true";
    case xpetNumber: return XpTextToInteger(w.text) != 0;
    case xpetString: return !w.text.empty();
    default: return false;
  }
}

int XpToInteger(const TXpWork& w) {
  switch (w.kind) {
    case xpetNodeSet: return XpTextToInteger(FirstStringValue(w));
    case xpetBoolean: return w.text == u"true" ? 1 : 0;
    case xpetNumber:
    case xpetString: return XpTextToInteger(w.text);
    default: return 0;
  }
}

double XpToNumber(const TXpWork& w) {
  switch (w.kind) {
    case xpetNodeSet: return NumberOrZero(FirstStringValue(w));
    case xpetBoolean: return w.text == u"true" ? 1 : 0;
    case xpetNumber:
    case xpetString: return NumberOrZero(w.text);
    default: return 0;
  }
}

// With all, the string values of every node are joined in list order; without it, only the first
// node's is used. An unknown value is empty.
WideString XpToString(const TXpWork& w, bool all) {
  switch (w.kind) {
    case xpetNodeSet: {
      if (!all) return FirstStringValue(w);
      WideString text;
      for (const TXpNode* node : w.list->Nodes()) text += XpNodeStringValue(node);
      return text;
    }
    case xpetUnknown: return {};
    default: return w.text;
  }
}

// ---------------------------------------------------------------------------
// Levels

void XpSkipRestOfLevel(TXpEvaluation& ev) {
  // Consumes tokens up to, but not including, the ')' or ']' that closes the current level, or a
  // ',' at this level, stepping over nested groups whole. Called after "or" in "a or f(b, c), d",
  // it consumes "f(b, c)" and stops at the ','.
  int depth = 0;
  while (const TXpToken* next = ev.Peek()) {
    if (next->id == xptok::OpenParen || next->id == xptok::OpenBracket) {
      ++depth;
    } else if (next->id == xptok::CloseParen || next->id == xptok::CloseBracket) {
      if (depth == 0) return;
      --depth;
    } else if (next->id == xptok::Comma && depth == 0) {
      return;
    }
    ev.Consume();
  }
}

void XpEvalExpr(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // Every or-expression (the outermost, each nested group and each argument) takes one level of
  // the nesting guard for its lifetime.
  TXpEvaluation::Nesting nesting(ev);
  XpEvalAnd(ev, w, contextNode);
  while (ev.Accept(xptok::Or)) {
    // Short circuit: once the value so far is true, the remaining operands of this level are
    // skipped unevaluated, including any further "or" among them.
    if (XpToBoolean(w)) {
      w.SetBoolean(true);
      XpSkipRestOfLevel(ev);
      return;
    }
    // The operand starts as a fresh work value given w's list.
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalAnd(ev, right, contextNode);
    w.SetBoolean(XpToBoolean(right));
  }
}

// Each operand is evaluated in turn, and the running value becomes the conjunction of its own
// boolean and the new operand's.
void XpEvalAnd(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalEquality(ev, w, contextNode);
  while (ev.Accept(xptok::And)) {
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalEquality(ev, right, contextNode);
    w.SetBoolean(XpToBoolean(w) && XpToBoolean(right));
  }
}

namespace {

// XpPosWide answers a position above zero when sub is found in text.
bool Occurs(const WideString& sub, const WideString& text) { return XpPosWide(sub, text) > 0; }

// Lists of one length where every node of the left one stands in the right one.
bool SameNodes(const TXpNodeList& left, const TXpNodeList& right) {
  // Empty lists never match, so two empty node-sets fall through to the text comparison. Sorting
  // the right side's pointers makes each lookup a binary search, n log n in all rather than n
  // squared.
  if (left.Length() == 0 || left.Length() != right.Length()) return false;
  // A list compared with itself matches without the search.
  if (&left == &right) return true;
  std::vector<const TXpNode*> inRight(right.Nodes().begin(), right.Nodes().end());
  std::sort(inRight.begin(), inRight.end());
  for (const TXpNode* node : left.Nodes())
    if (!std::binary_search(inRight.begin(), inRight.end(), node)) return false;
  return true;
}

// The texts of both values as the comparisons read them.
std::pair<WideString, WideString> ComparedTexts(TXpEvaluation& ev, const TXpWork& left, const TXpWork& right) {
  // Both sides are read with all set, so a node-set compares as the join of all its nodes' string
  // values, not just the first.
  return {XpChargedString(ev, left, true), XpChargedString(ev, right, true)};
}

// Whether sub occurs within text, the scan charged.
bool ChargedOccurs(TXpEvaluation& ev, const WideString& sub, const WideString& text) {
  ev.ChargeScanned(text.size() + sub.size());
  return Occurs(sub, text);
}

// Two node-sets holding the same nodes are equal. Otherwise, where one side has several nodes, the
// other side's text need only occur within its joined text; a several-node left side against a
// single value need only equal one node's string value. For left nodes reading "x" and "y" against
// the string "y", the joined "xy" differs but the second node matches, so the answer is true.
bool Equal(TXpEvaluation& ev, const TXpWork& left, const TXpWork& right) {
  if (left.kind == xpetNodeSet && right.kind == xpetNodeSet && SameNodes(*left.list, *right.list)) return true;
  const auto [ls, rs] = ComparedTexts(ev, left, right);
  if (left.kind == xpetNodeSet && right.kind == xpetNodeSet) {
    // Two node-sets whose texts are both empty are never equal, even though their joined texts
    // match.
    if (ls.empty() && rs.empty()) return false;
    if (ls == rs) return true;
    if (left.list->Length() > 1) return ChargedOccurs(ev, rs, ls);
    if (right.list->Length() > 1) return ChargedOccurs(ev, ls, rs);
    return false;
  }
  if (ls == rs) return true;
  // A several-node left side is tested node by node, and each node's string value is charged again
  // as it is built.
  if (left.kind == xpetNodeSet && left.list->Length() > 1) {
    for (const TXpNode* node : left.list->Nodes())
      if (XpChargedStringValue(ev, node) == rs) return true;
    return false;
  }
  if (right.kind == xpetNodeSet && right.list->Length() > 1) return ChargedOccurs(ev, ls, rs);
  return false;
}

// A null token, met at the end of the tokens, matches no id.
bool IsOneOf(const TXpToken* token, std::initializer_list<int> ids) {
  if (!token) return false;
  for (int id : ids)
    if (token->id == id) return true;
  return false;
}

}  // namespace

// Equality operators bind left to right: "a = b != c" compares the result of "a = b" with c.
void XpEvalEquality(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalRelational(ev, w, contextNode);
  while (IsOneOf(ev.Peek(), {xptok::Equal, xptok::NotEqual})) {
    const int op = ev.Consume().id;
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalRelational(ev, right, contextNode);
    // Only node-sets are compared node by node; other values merely carry
    // their context list.
    ev.Charge(1 + (w.kind == xpetNodeSet ? w.list->Length() : 0) +
              (right.kind == xpetNodeSet ? right.list->Length() : 0));
    if (op == xptok::Equal) {
      w.SetBoolean(Equal(ev, w, right));
    } else {
      // Inequality compares only the joined texts of both sides, without the node-set rules that
      // Equal applies.
      const auto [ls, rs] = ComparedTexts(ev, w, right);
      w.SetBoolean(ls != rs);
    }
  }
}

// Both sides are compared as numbers through XpChargedNumber, so strings and node-sets that read
// as no number count as 0.
void XpEvalRelational(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalAdditive(ev, w, contextNode);
  while (IsOneOf(ev.Peek(), {xptok::Less, xptok::LessEqual, xptok::Greater, xptok::GreaterEqual})) {
    const int op = ev.Consume().id;
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalAdditive(ev, right, contextNode);
    const double a = XpChargedNumber(ev, w);
    const double b = XpChargedNumber(ev, right);
    switch (op) {
      case xptok::Less: w.SetBoolean(a < b); break;
      case xptok::LessEqual: w.SetBoolean(a <= b); break;
      case xptok::Greater: w.SetBoolean(a > b); break;
      default: w.SetBoolean(a >= b); break;
    }
  }
}

// Concat joins the two sides' texts and charges the joined length. Plus and minus compute in
// doubles and store the result as the text XpXPathNumberToStr writes, which later levels read
// back.
void XpEvalAdditive(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalMultiplicative(ev, w, contextNode);
  while (IsOneOf(ev.Peek(), {xptok::Plus, xptok::Minus, xptok::Concat})) {
    const int op = ev.Consume().id;
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalMultiplicative(ev, right, contextNode);
    if (op == xptok::Concat) {
      WideString text = XpChargedString(ev, w);
      const WideString tail = XpChargedString(ev, right);
      ev.ChargeBuilt(text.size() + tail.size());
      w.SetText(xpetString, text + tail);
    } else {
      const double a = XpChargedNumber(ev, w);
      const double b = XpChargedNumber(ev, right);
      w.SetText(xpetNumber, XpChargedNumberText(ev, op == xptok::Plus ? a + b : a - b));
    }
  }
}

namespace {

// "div": NaN as a string for a zero divisor and for whatever cannot be written.
void Divide(TXpEvaluation& ev, TXpWork& w, const TXpWork& right) {
  // The dividend is read as text, so one that is no number gives the string "NaN" instead of 0. A
  // zero divisor also gives "NaN", as does a quotient XpXPathNumberToStr cannot write, caught as
  // EConvertError. So "6 div 0" and "'x' div 2" both give the string "NaN".
  const std::optional<double> dividend = XpReadNumber(XpChargedString(ev, w));
  const double divisor = XpChargedNumber(ev, right);
  if (!dividend) return w.SetText(xpetString, u"NaN");
  try {
    if (divisor != 0) return w.SetText(xpetNumber, XpChargedNumberText(ev, *dividend / divisor));
  } catch (const EConvertError&) {
  }
  w.SetText(xpetString, u"NaN");
}

// "quo" and "mod" on whole numbers; an empty number for a zero divisor.
void IntegerDivide(TXpEvaluation& ev, TXpWork& w, const TXpWork& right, bool remainder) {
  // Both sides are whole numbers widened to 64 bits, so the one quotient an int cannot hold, the
  // least int divided by -1, still fits. C++ division truncates toward zero and the remainder
  // takes the dividend's sign: -7 quo 2 is -3 and -7 mod 3 is -1.
  const std::int64_t a = XpChargedInteger(ev, w);
  const std::int64_t b = XpChargedInteger(ev, right);
  // A zero divisor leaves an empty number text rather than raising a division fault.
  if (b == 0) return w.SetText(xpetNumber, {});
  const std::int64_t result = remainder ? a % b : a / b;
  w.SetText(xpetNumber, XpFormat(u"%d", {result}));
}

}  // namespace

// Star and Multiply both reach the default case and multiply; div, mod and quo go to their
// helpers.
void XpEvalMultiplicative(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalUnary(ev, w, contextNode);
  while (IsOneOf(ev.Peek(), {xptok::Star, xptok::Multiply, xptok::Divide, xptok::Mod, xptok::Quo})) {
    const int op = ev.Consume().id;
    TXpWork right = TXpWork::FreshWith(w.list);
    XpEvalUnary(ev, right, contextNode);
    switch (op) {
      case xptok::Divide: Divide(ev, w, right); break;
      case xptok::Mod: IntegerDivide(ev, w, right, true); break;
      case xptok::Quo: IntegerDivide(ev, w, right, false); break;
      default: {
        const double a = XpChargedNumber(ev, w);
        w.SetText(xpetNumber, XpChargedNumberText(ev, a * XpChargedNumber(ev, right)));
        break;
      }
    }
  }
}

void XpEvalUnary(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  if (!ev.Peek()) return;
  // '-' UnaryExpr: each sign negates what follows, so "--1" is 1. The signs are
  // counted, not recursed on: a long run of them needs no stack.
  bool negate = false;
  bool anySign = false;
  while (ev.Accept(xptok::Minus)) {
    ev.Charge(1);
    negate = !negate;
    anySign = true;
  }
  XpEvalUnion(ev, w, contextNode);
  // With no sign, the operand stays as the union produced it, a node-set included; only a signed
  // operand becomes a number.
  if (!anySign) return;
  const double value = XpChargedNumber(ev, w);
  // Adding 0 turns -0 into 0, so that -0 reads "0".
  w.SetText(xpetNumber, XpChargedNumberText(ev, (negate ? -value : value) + 0.0));
}

// The left list, made the value's own, grows by each right node not yet in it, in the right list's
// order. So "a | b | a" holds a's nodes once, followed by b's new nodes.
void XpEvalUnion(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  XpEvalPrimary(ev, w, contextNode);
  // A primary not followed by '|' skips building the set.
  if (!ev.NextIs(xptok::Union)) return;
  // The nodes of the left list so far, kept across a long chain of '|'.
  std::unordered_set<const TXpNode*> present;
  bool presentFilled = false;
  while (ev.Accept(xptok::Union)) {
    std::shared_ptr<TXpNodeList> rightNodes;
    {
      // Scoped so that the operand's work value is destroyed at the block's end, and with it its
      // share of w.list. Only its result list survives, and OwnList then copies w.list only if
      // another holder still has it.
      TXpWork right = TXpWork::FreshWith(w.list);
      XpEvalPrimary(ev, right, contextNode);
      rightNodes = std::move(right.list);
    }
    // The operand no longer shares the left list, which grows in place.
    ev.Charge(1 + kXpCopyCost * rightNodes->Length());
    TXpNodeList& left = w.OwnList();
    // The set is filled from the left list once, on the first '|', then kept in step as nodes are
    // added, so a long chain costs a single pass over the left side.
    if (!presentFilled) present.insert(left.Nodes().begin(), left.Nodes().end());
    presentFilled = true;
    for (TXpNode* node : rightNodes->Nodes())
      if (present.insert(node).second) left.Add(node);
    w.kind = xpetNodeSet;
  }
}

namespace {

// '@' as a primary: the named attribute of the context element, or all for '*';
// the name may stand in parentheses.
void AttributePrimary(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  // The name may be written "@(name)". An '@' at the end of the tokens raises ecExpectedToken
  // naming a Name.
  const bool parenthesised = ev.Accept(xptok::OpenParen);
  if (!ev.Peek()) throw TXpDOMException::CreateValue(ecExpectedToken, xptok::Name);
  const TXpToken& name = ev.Consume();
  if (parenthesised) ev.Expect(xptok::CloseParen);
  auto list = XpNewList();
  // Only elements have attributes here; any other context node gives an empty node-set.
  const TXpNamedNodeMap* attributes = contextNode->NodeType() == ELEMENT_NODE ? contextNode->Attributes() : nullptr;
  if (attributes) {
    if (name.id == xptok::Star) {
      for (TXpNode* attribute : attributes->Nodes()) list->Add(attribute);
    } else if (TXpNode* attribute = attributes->GetNamedItem(name.text)) {
      list->Add(attribute);
    }
  }
  ev.Charge(list->Length() + 1);
  w.SetList(std::move(list));
  w.kind = xpetNodeSet;
}

// Ids 189 to 223 are the core and host functions except 203, which is the quo operator. Variables
// and unknown functions also go to XpEvalFunction.
bool IsFunctionToken(int id) {
  return id == xptok::Variable || id == xptok::UnknownFunction || id == xptok::FnTrue || id == xptok::FnFalse ||
         id == xptok::FnCount || id == xptok::FnCurrent || (id >= 189 && id <= 223 && id != xptok::Quo);
}

}  // namespace

void XpEvalPrimary(TXpEvaluation& ev, TXpWork& w, TXpNode* contextNode) {
  w.text.clear();
  const TXpToken* next = ev.Peek();
  // At the end of the tokens the value is left as it stands, its text already cleared.
  if (!next) return;
  // Each primary passes through every precedence level on its way here.
  ev.Charge(1);
  switch (next->id) {
    case xptok::Number:
    case xptok::String: {
      const TXpToken& literal = ev.Consume();
      ev.ChargeBuilt(literal.text.size());
      w.SetText(literal.id == xptok::Number ? xpetNumber : xpetString, literal.text);
      return;
    }
    case xptok::Not: {
      // A Not token with the text "not" is a call and needs its parentheses; any other spelling of
      // the token takes the following expression without them.
      const bool call = ev.Consume().text == u"not";
      if (call) ev.Expect(xptok::OpenParen);
      TXpWork operand = TXpWork::FreshWith(w.list);
      XpEvalExpr(ev, operand, contextNode);
      if (call) ev.Expect(xptok::CloseParen);
      w.SetBoolean(!XpToBoolean(operand));
      return;
    }
    case xptok::OpenParen:
      ev.Consume();
      XpEvalExpr(ev, w, contextNode);
      // Moves to the group's ')', raising ecExpectedToken with 23 when none follows.
      XpSkipToCloseParen(ev.tokens, ev.index);
      break;
    case xptok::At:
      ev.Consume();
      AttributePrimary(ev, w, contextNode);
      break;
    default:
      // Anything else that is not a function starts a location path, which reads its own steps and
      // predicates, so it returns at once.
      if (!IsFunctionToken(next->id)) return XpEvalLocationPath(ev, w, contextNode);
      ev.Consume();
      XpEvalFunction(ev, w, contextNode);
      break;
  }
  // Only a node-set from a group, an attribute or a function call can take predicates and further
  // steps. A ']' next ends a predicate, which the caller closes.
  if (w.kind != xpetNodeSet || !ev.Peek() || ev.NextIs(xptok::CloseBracket)) return;
  if (ev.NextIs(xptok::OpenBracket)) XpEvalPredicates(ev, w, false, false, contextNode);
  XpEvalPathContinuation(ev, w, contextNode);
}

// ---------------------------------------------------------------------------
// TXpValue

void TXpValue::FreeNodeSet() {
  // Only a node-set value owns a list; the other kinds have none to free.
  if (fValueType == xpetNodeSet) fValueNodeSet.reset();
}

bool TXpValue::AsBoolean() const {
  switch (fValueType) {
    // A node-set kind with no list counts as empty.
    case xpetNodeSet: return fValueNodeSet && fValueNodeSet->Length() > 0;
    case xpetBoolean: return fValueBoolean;
    // NaN counts as false, like zero.
    case xpetNumber: return fValueNumber != 0 && !std::isnan(fValueNumber);
    case xpetString: return !fValueString.empty();
    default: return false;
  }
}

double TXpValue::AsNumber() const {
  switch (fValueType) {
    case xpetNodeSet: {
      // The value's nodes are copied into a work value so that XpToNumber reads them as the
      // evaluator does: the first node's string value, or 0 when it is no number. A string that is
      // no number, by contrast, raises.
      TXpWork w;
      if (fValueNodeSet) w.OwnList().CopyList(fValueNodeSet.get());
      return XpToNumber(w);
    }
    case xpetBoolean: return fValueBoolean ? 1 : 0;
    case xpetNumber: return fValueNumber;
    case xpetString:
      try {
        return XpXPathStrToNumber(fValueString);
      } catch (const EConvertError&) {
        throw EXpException(XpFormatMessage(xpmStringNotNumber, {XpQuotedText(fValueString)}));
      }
    default: return 0;
  }
}

WideString TXpValue::AsString() const {
  switch (fValueType) {
    case xpetNodeSet: {
      // Unlike XpToString without all, every node's string value is joined.
      WideString text;
      if (fValueNodeSet)
        for (const TXpNode* node : fValueNodeSet->Nodes()) text += XpNodeStringValue(node);
      return text;
    }
    case xpetBoolean: return fValueBoolean ? u"true" : u"false";
    case xpetNumber: return XpXPathNumberToStr(fValueNumber);
    case xpetString: return fValueString;
    default: return {};
  }
}

void TXpValue::SetAsBoolean(bool value) {
  FreeNodeSet();
  fValueBoolean = value;
  fValueType = xpetBoolean;
}

void TXpValue::SetAsNodeSet(const TXpNodeList* list) {
  // The copy is made before the old list is freed, so passing this value's own AsNodeSet list
  // works: it is copied first, then released.
  auto copy = std::make_unique<TXpNodeList>();
  copy->CopyList(list);
  FreeNodeSet();
  fValueNodeSet = std::move(copy);
  fValueType = xpetNodeSet;
}

void TXpValue::SetAsNumber(double value) {
  FreeNodeSet();
  fValueNumber = value;
  fValueType = xpetNumber;
}

void TXpValue::SetAsString(const WideString& value) {
  FreeNodeSet();
  fValueString = value;
  fValueType = xpetString;
}

std::unique_ptr<TXpValue> TXpValue::Clone() const {
  // Fields of the other kinds are copied even when stale. The list is copied only for a node-set,
  // so the clone owns its own list.
  auto copy = std::make_unique<TXpValue>();
  copy->fValueType = fValueType;
  copy->fValueBoolean = fValueBoolean;
  copy->fValueNumber = fValueNumber;
  copy->fValueString = fValueString;
  if (fValueType == xpetNodeSet) {
    copy->fValueNodeSet = std::make_unique<TXpNodeList>();
    copy->fValueNodeSet->CopyList(fValueNodeSet.get());
  }
  return copy;
}

void TXpValue::SelectValue(const WideString& expr, TXpNode* node, const TXpNodeList* context) {
  std::unique_ptr<TXpValue> result = node->Select(expr, context);
  // The old list is freed and the kind reset first, so a null result leaves an unknown value
  // rather than the previous one.
  FreeNodeSet();
  fValueType = xpetUnknown;
  if (!result) return;
  fValueBoolean = result->fValueBoolean;
  fValueNumber = result->fValueNumber;
  fValueString = std::move(result->fValueString);
  fValueNodeSet = std::move(result->fValueNodeSet);
  fValueType = result->fValueType;
  // The list has already been moved out, and with the kind unknown the result's destructor finds
  // no node-set to free.
  result->fValueType = xpetUnknown;
}
