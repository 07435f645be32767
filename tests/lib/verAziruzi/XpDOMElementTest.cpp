/*
 * Exercises the element side of the DOM: attribute setting, replacement and removal, namespace
 * declarations and resolution, tag-name and ID searches, whitespace stripping, child factories and
 * shallow cloning. The fixtures build a small tree under the document from DomTest, and each test
 * acts on it through the element's methods. Errors are checked through DomCode, which yields the
 * DOM error code a call raises. The namespace tests also write the same XML to a temporary file
 * and run xmllint on it, so that our namespace-uri() answers must match the oracle line for line
 * as well as a fixed expected string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {

// Google Test builds a new fixture for each test, so every test starts with a fresh trkpt element
// made by Elem under doc.
class ElementTest : public DomTest {
protected:
  TXpElement* trkpt = Elem(doc, u"trkpt");

  // Lists the attributes in their stored order as name=value; pairs, so a change of order shows up
  // as a different string, e.g. "lon=2;lat=3;".
  static std::string Attrs(const TXpElement* element) {
    std::string text;
    for (const TXpNode* attribute : element->Attributes()->Nodes())
      text += U8(attribute->NodeName()) + "=" + U8(attribute->NodeValue()) + ";";
    return text;
  }
};

TEST_F(ElementTest, SettingAnAttributeAgainMovesItToTheEnd) {
  EXPECT_EQ(U8(trkpt->GetAttribute(u"lat")), "");
  EXPECT_EQ(trkpt->GetAttributeNode(u"lat"), nullptr);
  EXPECT_FALSE(trkpt->HasAttribute(u"lat"));
  trkpt->SetAttribute(u"lat", u"1");
  trkpt->SetAttribute(u"lon", u"2");
  trkpt->SetAttribute(u"lat", u"3");
  // lat was set first, yet it now follows lon: setting a name that is already held drops the old
  // node and appends the new one.
  EXPECT_EQ(Attrs(trkpt), "lon=2;lat=3;");
  // The "*" name matches the first attribute in order, which is lon after the move above.
  EXPECT_EQ(trkpt->GetAttributeNode(u"*")->NodeName(), u"lon");
  EXPECT_EQ(trkpt->GetAttributeNode(u"lat")->OwnerElement(), trkpt);

  // With case ignored, "LAT" replaces "lat" and the stored name takes the case of the new call.
  doc->SetIgnoreCase(true);
  trkpt->SetAttribute(u"LAT", u"4");
  EXPECT_EQ(Attrs(trkpt), "lon=2;LAT=4;");
  EXPECT_EQ(U8(trkpt->GetAttribute(u"Lat")), "4");
  trkpt->RemoveAttribute(u"lat");
  EXPECT_EQ(Attrs(trkpt), "lon=2;");
}

// SetAttributeNodes must give the same result, order and owners as a loop of SetAttributeNode
// calls.
TEST_F(ElementTest, AStartTagsAttributesGoInAsIfSetOneByOne) {
  doc->SetIgnoreCase(true);
  for (std::size_t count : {3, 12}) {  // below and above the count where a set takes over from the search
    SCOPED_TRACE(count);
    // Both elements start out holding "held", so the batch must also replace an attribute that was
    // there before it.
    TXpRef<TXpElement> oneByOne = doc->CreateElement(u"e"), together = doc->CreateElement(u"e");
    oneByOne->SetAttribute(u"held", u"0");
    together->SetAttribute(u"held", u"0");
    std::vector<TXpRef<TXpAttribute>> attributes;
    // For count 3 the names are a0, HELD, A0; one by one gives held=0;a0=a, then a0=a;HELD=b, then
    // HELD=b;A0=c. That is two attributes, count - 1.
    for (std::size_t i = 0; i < count; ++i) {
      // One name comes again in another case, one was held before.
      const WideString name = i == 0 ? u"a0" : i == count - 1 ? u"A0" : i == count - 2 ? u"HELD" : u"n" + WideString(i, u'x');
      // Each value is one distinct letter ('a' plus i), so a value kept from the wrong duplicate
      // changes the string.
      const WideString value(1, static_cast<char16_t>(u'a' + i));
      TXpRef<TXpAttribute> attribute = doc->CreateAttribute(name);
      attribute->SetNodeValue(value);
      oneByOne->SetAttributeNode(attribute);
      // A second node of the same name and value goes into the batch, because one attribute node
      // can belong to only one element at a time.
      attributes.push_back(doc->CreateAttribute(name));
      attributes.back()->SetNodeValue(value);
    }
    together->SetAttributeNodes(attributes);
    EXPECT_EQ(Attrs(together), Attrs(oneByOne));
    // Two of the names collide, one with held and one with a0, so count + 1 - 2 attributes remain,
    // e.g. 11 for count 12.
    EXPECT_EQ(together->Attributes()->Length(), static_cast<int>(count) - 1);
    for (const TXpNode* attribute : together->Attributes()->Nodes())
      EXPECT_EQ(static_cast<const TXpAttribute*>(attribute)->OwnerElement(), together.get());
  }
}

TEST_F(ElementTest, NamespaceDeclarationsAreNoted) {
  trkpt->SetAttribute(u"xmlns", u"u");
  trkpt->SetAttribute(u"xmlns:h", u"v");
  EXPECT_EQ(U8(trkpt->Defaultnamespace()), "u");
  ASSERT_NE(trkpt->NamespaceList(), nullptr);
  // The declared namespaces are kept by prefix, "h" and not "xmlns:h", with the URI as the node's
  // value.
  EXPECT_EQ(U8(trkpt->NamespaceList()->GetNamedItem(u"h")->NodeValue()), "v");
  // The child takes its namespace URI from the prefix its ancestor declares.
  TXpElement* depth = Elem(trkpt, u"h:depth");
  EXPECT_EQ(U8(depth->NamespaceURI()), "v");
  trkpt->SetAttribute(u"xmlns:h", u"w");  // a second node; lookups find the first
  // Declaring xmlns:h again appends to the namespace list, though the attribute itself is replaced
  // (see the final Attrs check).
  EXPECT_EQ(trkpt->NamespaceList()->Length(), 2);
  EXPECT_EQ(U8(depth->NamespaceURI()), "v");

  trkpt->SetAttributeNS(u"urn:q", u"q", u"1");
  EXPECT_EQ(U8(trkpt->GetAttributeNS(u"urn:q", u"q")), "1");
  // GetAttributeNode hands back a bare pointer, while GetAttributeNodeNS returns a TXpRef that
  // adds one reference.
  const int before = trkpt->GetAttributeNode(u"q")->RefCount();
  TXpRef<TXpAttribute> node = trkpt->GetAttributeNodeNS(u"urn:q", u"q");
  EXPECT_EQ(node->RefCount(), before + 1);
  trkpt->SetAttributeNS(u"urn:q", u"q", u"2");
  EXPECT_EQ(U8(trkpt->GetAttribute(u"q")), "2");
  EXPECT_EQ(node->OwnerElement(), nullptr);  // the replaced one no longer names the element
  trkpt->RemoveAttributeNS(u"urn:q", u"q");
  EXPECT_FALSE(trkpt->HasAttribute(u"q"));

  // Without a namespace the attribute of that name is replaced, never doubled:
  // a second one would make the element ill-formed when written.
  trkpt->SetAttribute(u"lat", u"1");
  // Share takes its own reference, so the node stays alive after the element drops it.
  TXpRef<TXpAttribute> held = TXpRef<TXpAttribute>::Share(trkpt->GetAttributeNode(u"lat"));
  trkpt->SetAttributeNS(u"", u"lat", u"2");
  trkpt->SetAttributeNS(u"", u"lat", u"3");
  // Only the last xmlns:h (value w) and the last lat remain; q was removed.
  EXPECT_EQ(Attrs(trkpt), "xmlns=u;xmlns:h=w;lat=3;");
  EXPECT_EQ(held->OwnerElement(), nullptr);
}

// What xmllint answers for namespace-uri() of the nodes an expression selects
// in the file, one answer a line.
std::string OracleNamespaces(const std::string& path, const std::vector<std::string>& exprs) {
  // Each answer has its trailing newlines stripped and gets one added back, so an empty result is
  // still one line and the string lines up with OurNamespaces.
  std::string answers;
  for (const std::string& expr : exprs) {
    const TXmlOracleResult result = TXmlOracle::Run({"--xpath", "namespace-uri(" + expr + ")"}, path);
    std::string text = result.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    answers += text + "\n";
  }
  return answers;
}

// Asks our XPath engine the same namespace-uri() questions, formatted one answer a line like the
// oracle.
std::string OurNamespaces(TXpNode* root, const std::vector<std::string>& exprs) {
  std::string answers;
  for (const std::string& expr : exprs) answers += U8(root->SelectString(XpUtf8ToWide("namespace-uri(" + expr + ")"))) + "\n";
  return answers;
}

// XML Namespaces 1.0: xmlns="" leaves the default namespace undeclared below it,
// and an attribute without a prefix is in no namespace, whatever its element's
// default. Read as xmllint reads the same file.
TEST(Namespaces, AnEmptyDefaultUndeclaresAndUnprefixedAttributesTakeNone) {
  const char text[] =
      "<r xmlns=\"urn:d\" a=\"1\"><c xmlns=\"\" b=\"2\"><g/></c>"
      "<p:x xmlns:p=\"urn:p\" p:k=\"3\" k=\"4\"><y/><c2 xmlns=\"urn:e\"><z xmlns=\"\"/></c2></p:x></r>";
  TTempFolder folder("namespaces");
  const std::string path = folder.Path("n.xml");
  // The file is for xmllint; the model loads the same bytes from memory.
  std::ofstream(path) << text;
  TXpObjModel model;
  // sizeof counts the closing null, hence the minus one.
  ASSERT_TRUE(model.LoadMemory(text, static_cast<int>(sizeof text - 1)));
  TXpNode* root = model.Document()->DocumentElement();
  const std::vector<std::string> exprs = {
      "/*",          "/*/@a",         "/*/*[1]",      "/*/*[1]/@b",   "/*/*[1]/*",       "/*/*[2]",
      "/*/*[2]/@*[local-name()='k' and namespace-uri()!='']", "/*/*[2]/@k", "/*/*[2]/*[1]",
      "/*/*[2]/*[2]", "/*/*[2]/*[2]/*",
  };
  EXPECT_EQ(OurNamespaces(root, exprs), OracleNamespaces(path, exprs));
  // In order: r urn:d; @a none; c none (xmlns=""); @b none; g none; p:x urn:p; p:k urn:p;
  // unprefixed k none; y urn:d from r; c2 urn:e; z none. The fixed string catches both sides going
  // wrong the same way.
  EXPECT_EQ(OurNamespaces(root, exprs), "urn:d\n\n\n\n\nurn:p\nurn:p\n\nurn:d\nurn:e\n\n");
  // The node operations agree.
  TXpElement* c = static_cast<TXpElement*>(root->FirstChild());
  EXPECT_EQ(U8(c->NamespaceURI()), "");
  EXPECT_EQ(U8(c->FirstChild()->NamespaceURI()), "");
  EXPECT_EQ(U8(static_cast<TXpElement*>(root)->GetAttributeNode(u"a")->NamespaceURI()), "");
  // Below xmlns="" the empty prefix resolves to no namespace.
  EXPECT_EQ(U8(c->ResolveNSPrefix(u"")), "");
}

// A name given with a namespace keeps it, in the tree and in the text saved,
// which declares it: xmllint finds each node in its namespace again.
TEST(Namespaces, NamesMadeWithANamespaceKeepItWhenSaved) {
  TXpObjModel model;
  // 6 is the length of "<gpx/>".
  ASSERT_TRUE(model.LoadMemory("<gpx/>", 6));
  TXpDocument* doc = model.Document();
  TXpElement* gpx = doc->DocumentElement();
  TXpRef<TXpElement> depth = doc->CreateElementNS(u"urn:h", u"h:depth");
  EXPECT_EQ(U8(depth->NamespaceURI()), "urn:h");
  gpx->AppendChild(depth);
  // Appending under an element with no declarations does not change the namespace the element was
  // made with.
  EXPECT_EQ(U8(depth->NamespaceURI()), "urn:h");
  depth->SetAttributeNS(u"urn:q", u"q:unit", u"cm");
  depth->SetAttributeNS(u"urn:h", u"h:kind", u"sonar");  // bound already: declared once
  EXPECT_EQ(U8(depth->GetAttributeNode(u"q:unit")->NamespaceURI()), "urn:q");
  // An unprefixed name in urn:d is saved with xmlns="urn:d", and its child in the same namespace
  // needs no declaration of its own.
  TXpRef<TXpElement> inner = doc->CreateElementNS(u"urn:d", u"reading");
  depth->AppendChild(inner);
  TXpRef<TXpElement> same = doc->CreateElementNS(u"urn:d", u"value");
  inner->AppendChild(same);
  // Made in no namespace below a default, it is saved with xmlns="" to leave that default.
  TXpRef<TXpElement> none = doc->CreateElementNS(u"", u"plain");
  same->AppendChild(none);
  TXpRef<TXpAttribute> made = doc->CreateAttributeNS(u"urn:m", u"m:at");
  EXPECT_EQ(U8(made->NamespaceURI()), "urn:m");  // before it is set anywhere
  none->SetAttributeNodeNS(made);
  EXPECT_EQ(U8(none->NamespaceURI()), "");
  // Declarations are written after the element's own attributes, and each namespace is declared
  // only once on h:depth.
  EXPECT_EQ(U8(gpx->XmlDocument()),
            "<gpx><h:depth q:unit=\"cm\" h:kind=\"sonar\" xmlns:h=\"urn:h\" xmlns:q=\"urn:q\">"
            "<reading xmlns=\"urn:d\"><value><plain m:at=\"\" xmlns:m=\"urn:m\" xmlns=\"\"/></value></reading>"
            "</h:depth></gpx>");

  TTempFolder folder("namespaces-saved");
  const std::string path = folder.Path("saved.gpx");
  ASSERT_TRUE(model.SaveToFile(XpUtf8ToWide(path)));
  ASSERT_TRUE(TXmlOracle::WellFormed(path).Ok()) << TXmlOracle::WellFormed(path).errors;
  const std::vector<std::string> exprs = {"/*",         "/*/*",       "/*/*/@*[1]",      "/*/*/@*[2]",
                                          "/*/*/*",     "/*/*/*/*",   "/*/*/*/*/*",      "/*/*/*/*/*/@*"};
  // In order: gpx none, h:depth urn:h, q:unit urn:q, h:kind urn:h, reading and value urn:d, plain
  // none, m:at urn:m. The @* steps count only attributes, not the xmlns declarations.
  const std::string expected = "\nurn:h\nurn:q\nurn:h\nurn:d\nurn:d\n\nurn:m\n";
  EXPECT_EQ(OracleNamespaces(path, exprs), expected);
  EXPECT_EQ(OurNamespaces(gpx->OwnerDocument(), exprs), expected);
  // Loading the saved file again checks the round trip through our own parser.
  TXpObjModel again;
  ASSERT_TRUE(again.LoadDataSource(XpUtf8ToWide(path)));
  EXPECT_EQ(OurNamespaces(again.Document(), exprs), expected);
}

// A prefix names one namespace on an element and below it: a name set with the
// prefix in another namespace is refused, and whatever used the prefix keeps
// its namespace, in the tree and in the saved text (as xmllint reads it).
TEST(Namespaces, SettingANameNeverMovesAnotherIntoAnotherNamespace) {
  TXpObjModel model;
  // 27 is the length of the literal.
  ASSERT_TRUE(model.LoadMemory("<r xmlns:p='urn:p'><c/></r>", 27));
  TXpDocument* doc = model.Document();
  TXpElement* r = doc->DocumentElement();
  TXpElement* c = static_cast<TXpElement*>(r->FirstChild());
  // This binds the prefix x to urn:x on r, both for its attributes and for the child e below.
  r->SetAttributeNS(u"urn:x", u"x:a", u"1");
  TXpRef<TXpElement> e = doc->CreateElementNS(u"urn:x", u"x:e");
  r->AppendChild(e);
  // Its prefix x clashes with r's binding, so it must be refused when set on r.
  TXpRef<TXpAttribute> node = doc->CreateAttributeNS(u"urn:y", u"x:c");
  const struct {
    const char* name;
    std::function<void()> set;
  } refused[] = {
      {"an attribute's prefix", [&] { r->SetAttributeNS(u"urn:y", u"x:b", u"2"); }},
      {"the element's own prefix", [&] { e->SetAttributeNS(u"urn:y", u"x:b", u"2"); }},
      {"an attribute node", [&] { r->SetAttributeNodeNS(node); }},
      {"a prefix an ancestor binds", [&] { c->SetAttributeNS(u"urn:y", u"p:b", u"2"); }},
  };
  // Each attempt must raise ecNamespaceErr and leave the tree unchanged, as the checks after the
  // loop show.
  for (const auto& attempt : refused) {
    SCOPED_TRACE(attempt.name);
    EXPECT_EQ(DomCode(attempt.set), ecNamespaceErr);
  }
  // Attributes() is null on an element that never held one, hence the guard.
  EXPECT_EQ(c->Attributes() ? c->Attributes()->Length() : 0, 0);
  EXPECT_EQ(node->OwnerElement(), nullptr);
  // The same namespace again is fine.
  r->SetAttributeNS(u"urn:x", u"x:b", u"3");

  TTempFolder folder("namespaces-kept");
  const std::string path = folder.Path("kept.xml");
  ASSERT_TRUE(model.SaveToFile(XpUtf8ToWide(path))) << U8(model.GetErrorMsg(0));
  ASSERT_TRUE(TXmlOracle::WellFormed(path).Ok()) << TXmlOracle::WellFormed(path).errors;
  // The names are selected by local name, since the saved prefixes and declarations may differ
  // from those set.
  const std::vector<std::string> exprs = {"/*/@*[local-name()='a']", "/*/@*[local-name()='b']",
                                          "/*/*[local-name()='e']"};
  EXPECT_EQ(OracleNamespaces(path, exprs), "urn:x\nurn:x\nurn:x\n");
  EXPECT_EQ(OurNamespaces(doc, exprs), "urn:x\nurn:x\nurn:x\n");
}

// Names set through the attribute setters are checked as the factories check
// them; an attribute set with its node joins this element's document.
TEST_F(ElementTest, AttributeSettersCheckNamesAndAdopt) {
  // A space, a leading digit and an empty name are each refused, in both the plain and the NS
  // form.
  for (const char16_t* name : {u"a b", u"1a", u""}) {
    EXPECT_EQ(DomCode([&] { trkpt->SetAttribute(name, u"1"); }), ecInvalidNameErr);
    EXPECT_EQ(DomCode([&] { trkpt->SetAttributeNS(u"urn:q", name, u"1"); }), ecInvalidNameErr);
  }
  EXPECT_EQ(trkpt->Attributes() ? trkpt->Attributes()->Length() : 0, 0);

  // A second model gives a node from another document.
  TXpObjModel other;
  TXpRef<TXpAttribute> foreign = other.Document()->CreateAttributeNS(u"urn:q", u"q:a");
  trkpt->SetAttributeNodeNS(foreign);
  EXPECT_EQ(foreign->OwnerDocument(), doc);
  // From the adopted attribute, "/" selects doc, so the node's tree context moved with it.
  std::unique_ptr<TXpNodeList> top = foreign->SelectNodes(u"/");
  ASSERT_EQ(top->Length(), 1);
  EXPECT_EQ(top->Item(0), doc);
}

// An attribute set again on the element that holds it keeps one place, also
// when a lookup by its name finds another of that name first, or finds none
// (an attribute in no namespace, set through the NS form).
TEST_F(ElementTest, AnAttributeSetAgainWhereItIsKeepsOnePlace) {
  trkpt->SetAttribute(u"xmlns", u"urn:d");
  trkpt->SetAttribute(u"lat", u"1");
  TXpAttribute* xmlns = trkpt->GetAttributeNode(u"xmlns");
  TXpAttribute* lat = trkpt->GetAttributeNode(u"lat");
  TXpRef<TXpAttribute> twin = doc->CreateAttribute(u"lat");
  // Inserted at index 0, the twin is found first by name, so setting lat again must not be taken
  // as replacing the twin.
  trkpt->Attributes()->Insert(0, twin);  // a second "lat", found first by name
  for (const auto& set : std::vector<std::function<void()>>{[&] { trkpt->SetAttributeNodeNS(xmlns); },
                                                             [&] { trkpt->SetAttributeNode(lat); },
                                                             [&] { trkpt->SetAttributeNodeNS(lat); }})
    set();
  // Each re-set node must appear exactly once, so the two together count 2.
  int held = 0;
  for (const TXpNode* attribute : trkpt->Attributes()->Nodes()) held += attribute == xmlns || attribute == lat;
  EXPECT_EQ(held, 2);
  // Moved away, neither is left behind to close a ring.
  TXpRef<TXpElement> other = doc->CreateElement(u"other");
  // Appending the attribute as a child of another element takes it out of trkpt's list.
  other->AppendChild(trkpt->Attributes()->Item(trkpt->Attributes()->IndexOf(xmlns)));
  EXPECT_EQ(trkpt->Attributes()->IndexOf(xmlns), -1);
  EXPECT_EQ(xmlns->ParentNode(), other.get());
}

TEST_F(ElementTest, AttributeNodesBelongToOneElementAtATime) {
  TXpElement* other = Elem(trkpt, u"other");
  TXpRef<TXpAttribute> lat = doc->CreateAttribute(u"lat");
  lat->SetValue(u"1");
  // The return value is the replaced node, null when none was held.
  EXPECT_EQ(trkpt->SetAttributeNode(lat).get(), nullptr);
  // One reference is the test's and one is the element's.
  EXPECT_EQ(lat->RefCount(), 2);
  EXPECT_EQ(DomCode([&] { other->SetAttributeNode(lat); }), ecInuseAttributeErr);
  EXPECT_EQ(DomCode([&] { other->SetAttributeNodeNS(lat); }), ecInuseAttributeErr);
  // The refused calls leave other with no attribute list at all.
  EXPECT_EQ(other->Attributes(), nullptr);

  TXpRef<TXpAttribute> removed = trkpt->RemoveAttributeNode(lat);
  EXPECT_EQ(removed.get(), lat.get());
  EXPECT_EQ(lat->OwnerElement(), nullptr);
  EXPECT_EQ(other->SetAttributeNode(lat).get(), nullptr);  // free again
  EXPECT_EQ(lat->OwnerElement(), other);

  TXpRef<TXpAttribute> second = doc->CreateAttribute(u"lat");
  // Replacing returns the old node and clears its owner, which frees it for use elsewhere.
  TXpRef<TXpAttribute> replaced = other->SetAttributeNode(second);
  EXPECT_EQ(replaced.get(), lat.get());
  EXPECT_EQ(lat->OwnerElement(), nullptr);
}

TEST_F(ElementTest, GetAttributeIntReadsWholeNumbersOnly) {
  trkpt->SetAttribute(u"n", u"12");
  // A leading $ marks hex, so "$1F" reads as 31.
  trkpt->SetAttribute(u"hex", u"$1F");
  trkpt->SetAttribute(u"neg", u" -7");
  trkpt->SetAttribute(u"f", u"1.5");
  // One past the largest int, so it must be refused rather than wrap.
  trkpt->SetAttribute(u"big", u"2147483648");
  EXPECT_EQ(trkpt->GetAttributeInt(u"missing"), 0);
  EXPECT_EQ(trkpt->GetAttributeInt(u"n"), 12);
  EXPECT_EQ(trkpt->GetAttributeInt(u"hex"), 31);
  EXPECT_EQ(trkpt->GetAttributeInt(u"neg"), -7);
  for (const char16_t* bad : {u"f", u"big"}) {
    try {
      trkpt->GetAttributeInt(bad);
      ADD_FAILURE() << "no error";
    } catch (const EXpException& error) {
      EXPECT_EQ(U8(error.Message()),
                "Attribute " + U8(bad) + " of element trkpt does not have an integer value.");
    }
  }
  // Starts at 1 so that a read which leaves value alone cannot pass for zero.
  int value = 1;
  EXPECT_TRUE(XpReadWholeNumber(u"-2147483648", value));
  // Written as -2147483647 - 1 because 2147483648 alone does not fit in an int.
  EXPECT_EQ(value, -2147483647 - 1);
  EXPECT_TRUE(XpReadWholeNumber(u"0x10", value));
  EXPECT_EQ(value, 16);
  // Rejected: nothing, a bare sign, a trailing space, a bare hex prefix, an exponent and letters.
  for (const char16_t* bad : {u"", u"-", u"1 ", u"$", u"0x", u"1e3", u"abc"}) EXPECT_FALSE(XpReadWholeNumber(bad, value));
}

// Members initialize in declaration order, so the children are appended in the order listed.
class SearchTest : public ElementTest {
protected:
  // trkpt > (ele, h:depth, extensions > (h:depth, ele))
  TXpElement* ele = Elem(trkpt, u"ele");
  TXpElement* depth1 = Elem(trkpt, u"h:depth");
  TXpElement* extensions = Elem(trkpt, u"extensions");
  TXpElement* depth2 = Elem(extensions, u"h:depth");
  TXpElement* ele2 = Elem(extensions, u"ele");
};

TEST_F(SearchTest, TagNameSearches) {
  // Plain tag-name search matches the local name: "h:depth" finds nothing, "depth" finds both in
  // document order.
  EXPECT_EQ(trkpt->GetElementsByTagName(u"h:depth")->Length(), 0);
  const auto depths = trkpt->GetElementsByTagName(u"depth");
  ASSERT_EQ(depths->Length(), 2);
  EXPECT_EQ(depths->Item(0), depth1);
  // The search covers all five descendants, not trkpt itself.
  EXPECT_EQ(trkpt->GetElementsByTagName(u"*")->Length(), 5);
  EXPECT_EQ(trkpt->GetElementsByTagName(u"h:*")->Length(), 2);
  EXPECT_EQ(trkpt->GetElementsByTagName(u"ELE")->Length(), 0);
  doc->SetIgnoreCase(true);
  EXPECT_EQ(trkpt->GetElementsByTagName(u"ELE")->Length(), 2);
  doc->SetIgnoreCase(false);

  // The prefix must be declared before the NS search can resolve h to urn:h.
  trkpt->SetAttribute(u"xmlns:h", u"urn:h");
  EXPECT_EQ(trkpt->GetElementsByTagNameNS(u"urn:h", u"depth")->Length(), 2);
  EXPECT_EQ(trkpt->GetElementsByTagNameNS(u"urn:other", u"depth")->Length(), 0);

  // Only direct children count: ele, not ele2 inside extensions.
  const auto children = trkpt->GetChildElementsByTagName(u"ele");
  ASSERT_EQ(children->Length(), 1);
  EXPECT_EQ(children->Item(0), ele);
  EXPECT_EQ(trkpt->GetChildElementsByTagName(u"*")->Length(), 3);
  EXPECT_EQ(trkpt->GetChildElementsByTagName(u"h:*")->Item(0), depth1);

  // FindElement returns the first descendant match in document order and never the element itself.
  EXPECT_EQ(trkpt->FindElement(u"ele"), ele);
  EXPECT_EQ(extensions->FindElement(u"ele"), ele2);
  EXPECT_EQ(trkpt->FindElement(u"trkpt"), nullptr);
}

TEST_F(SearchTest, AttributeAndIdSearches) {
  ele->SetAttribute(u"id", u"a");
  depth1->SetAttribute(u"id", u"B");
  depth2->SetAttribute(u"id", u"b");
  ele2->SetAttribute(u"id", u"a");
  // Values are compared exactly, so only depth2's "b" matches and depth1's "B" does not.
  const auto byAttribute = trkpt->GetElementsByTagNameWithAttribute(u"*", u"id", u"b");
  ASSERT_EQ(byAttribute->Length(), 1);
  EXPECT_EQ(byAttribute->Item(0), depth2);
  doc->SetIgnoreCase(true);
  // With case ignored, both the tag and the value fold, and both depths match.
  EXPECT_EQ(trkpt->GetElementsByTagNameWithAttribute(u"H:DEPTH", u"id", u"b")->Length(), 2);
  doc->SetIgnoreCase(false);

  // Two IDs: the walk stops at the second match, case folded.
  const auto ids = trkpt->GetElementsWithIDs(u"id", u" a  b ");
  // " a  b " splits on whitespace into two IDs, giving ele for a and depth1 for B, case folded;
  // the walk stops before depth2 and ele2.
  ASSERT_EQ(ids->Length(), 2);
  EXPECT_EQ(ids->Item(0), ele);
  EXPECT_EQ(ids->Item(1), depth1);
  EXPECT_EQ(trkpt->GetElementsWithIDs(u"id", u"a a")->Length(), 2);
  // A list of whitespace only holds no ID and finds nothing.
  EXPECT_EQ(trkpt->GetElementsWithIDs(u"id", u" \t")->Length(), 0);
}

TEST_F(SearchTest, WhitespaceStrippingHonoursXmlSpace) {
  // Each filled element gets a whitespace-only text node followed by a text node "x".
  auto fill = [&](TXpElement* element) {
    Txt(element, u" \n\t");
    Txt(element, u"x");
  };
  fill(trkpt);
  fill(extensions);
  TXpRef<TXpCDataSection> cdata = doc->CreateCDATASection(u" ");
  extensions->AppendChild(cdata);
  TXpElement* xsl = Elem(extensions, u"xsl:text");
  fill(xsl);

  doc->DocumentElement()->SetAttribute(u"xml:space", u"preserve");
  // The preserve on an ancestor keeps all six children: h:depth, ele, the whitespace, x, the CDATA
  // and xsl:text.
  extensions->StripWhitespaceNodes(true);
  EXPECT_EQ(extensions->ChildNodes()->Length(), 6);
  extensions->SetAttribute(u"xml:space", u"default");
  extensions->StripWhitespaceNodes(true);
  // Its own xml:space="default" overrides the ancestor: the whitespace text goes, while the CDATA
  // section (the empty entry) stays.
  EXPECT_EQ(Children(extensions), "h:depth,ele,x,,xsl:text");
  // The whitespace inside xsl:text is kept.
  EXPECT_EQ(xsl->ChildNodes()->Length(), 2);
  EXPECT_EQ(trkpt->ChildNodes()->Length(), 5);  // the preserved parent keeps its own
}

TEST_F(SearchTest, ChildFactoriesElementTextAndBaseURI) {
  TXpElement* name = trkpt->CreateChildElement(u"name");
  // The returned pointer is bare; the one reference is the parent's.
  EXPECT_EQ(name->RefCount(), 1);
  name->CreateChildText(u"a");
  name->CreateChildText(u"");
  name->CreateChildCDataSection(u"b");
  Elem(name, u"sub")->CreateChildText(u"no");
  // Direct text and CDATA children are joined with a space, including the empty one ("a" + " " +
  // "" + " " + "b"), and the text of sub is left out.
  EXPECT_EQ(U8(name->ElementText()), "a  b");
  EXPECT_EQ(DomCode([&] { trkpt->CreateChildElement(u"1a"); }), ecInvalidNameErr);

  doc->SetBaseURI(u"file:///d/");
  EXPECT_EQ(U8(name->BaseURI()), "file:///d/");
  name->SetAttribute(u"xml:base", u"http://x/");
  EXPECT_EQ(U8(name->BaseURI()), "http://x/");
  EXPECT_EQ(U8(Elem(name, u"k")->BaseURI()), "file:///d/");  // ancestors are not consulted
}

// A shallow clone copies no children but still copies the attributes as new nodes owned by the
// copy, along with the namespace list and the full-end-tag flag.
TEST_F(SearchTest, ShallowClonesStillCopyAttributes) {
  ele->SetAttribute(u"a", u"1");
  ele->SetAttribute(u"xmlns:p", u"urn:p");
  ele->SetFullEndTag(true);
  Txt(ele, u"t");
  TXpRef<TXpNode> copy = ele->CloneNode(false);
  auto* element = static_cast<TXpElement*>(copy.get());
  EXPECT_FALSE(element->HasChildNodes());
  EXPECT_EQ(U8(element->GetAttribute(u"a")), "1");
  EXPECT_EQ(element->GetAttributeNode(u"a")->OwnerElement(), element);
  EXPECT_NE(element->GetAttributeNode(u"a"), ele->GetAttributeNode(u"a"));
  EXPECT_EQ(element->NamespaceList()->Length(), 1);
  EXPECT_TRUE(element->FullEndTag());
}

}  // namespace
