/*
 * Tests of the object model's load, save and error reporting, each compared with a known tree,
 * text or byte sequence, and in places with xmllint through TXmlOracle. The fixture gives every
 * test a fresh model, the document it owns and a temporary folder, with helpers that load UTF-8
 * text from memory, write and read files byte for byte, and join the model's error lines. Dump
 * turns a tree into lines that two loads can be compared by. Loads are checked for default
 * attributes, element callbacks, failures that leave the document empty, and entity resolution
 * relative to the declaring file, with network access off and reading limited to the document's
 * folder. Saves are checked for the encoding they write, trees or characters that would not read
 * back, and targets that cannot take the whole text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"
#include "tests/support/LoopbackServers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {

// One line per node, in document order, with everything a tree holds: a
// structural fingerprint two trees can be compared by.
std::string Dump(const TXpNode* root) {
  // Walks with an explicit stack rather than recursion, so a deep tree does not grow the call
  // stack, and appends one line per node.
  std::string text;
  // Each line is indented by depth, so nesting shows in the fingerprint as well as the order.
  auto line = [&](const TXpNode* node, int depth) {
    text += std::string(static_cast<std::size_t>(depth), ' ') + std::to_string(node->NodeType()) + " " +
            U8(node->NodeName()) + " [" + U8(node->NodeValue()) + "]";
    // Nodes without a map get a null from Attributes() and add nothing; each attribute is written
    // on its element's own line, in map order.
    if (const TXpNamedNodeMap* attributes = node->Attributes())
      for (const TXpNode* attribute : attributes->Nodes())
        text += " @" + U8(attribute->NodeName()) + "=[" + U8(attribute->NodeValue()) + "]";
    // A document type's public and system identifiers appear in neither its name nor its value, so
    // they are added here; without them two types differing only in these would dump alike.
    if (node->NodeType() == DOCUMENT_TYPE_NODE) {
      const auto* type = static_cast<const TXpDocumentType*>(node);
      text += " pub=" + U8(type->PublicID()) + " sys=" + U8(type->SystemID());
    }
    text += "\n";
  };
  std::vector<std::pair<const TXpNode*, int>> pending{{root, 0}};
  // Pop, print, then push the children, which prints a node before its subtree: preorder, which is
  // document order.
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    line(node, depth);
    const auto& children = node->ChildNodes()->Nodes();
    // Children are pushed last to first so the first child is popped first: for children A and B,
    // B goes in, then A; A and all of A's subtree print before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
  }
  return text;
}

// The document's text as the object model saves it: its top-level children.
WideString SaveText(const TXpDocument* document) { return document->ChildNodes()->XmlDocument(); }

// Members initialise in declaration order, so model exists before doc reads model.Document();
// swapping the two would read a model not yet built.
class ObjModelTest : public ::testing::Test {
protected:
  TXpObjModel model;
  TXpDocument* doc = model.Document();
  TTempFolder folder{"objmodel"};

  bool Load(const std::string& utf8) { return model.LoadMemory(utf8.data(), static_cast<int>(utf8.size())); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder.Path(name);
    // Binary mode writes the bytes unchanged, with no line-end translation, which the encoding and
    // signature tests rely on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Joins the model's error lines with newlines, for failure messages and for find() on a phrase.
  std::string Errors() const {
    std::string text;
    for (const WideString& line : model.Errors()) text += U8(line) + "\n";
    return text;
  }
};

// One document covering the internal subset's declaration kinds, a processing instruction and a
// comment before the root, namespaces, predefined, internal and numeric references, a character
// beyond the BMP, a CDATA section split over "]]>" and a tab.
const char kSample[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE gpx [\n"
    "  <!ELEMENT gpx (trk | wpt)*>\n"
    "  <!ELEMENT name (#PCDATA)>\n"
    "  <!ATTLIST gpx version CDATA #REQUIRED creator CDATA \"me\" kind (a|b) 'a'>\n"
    "  <!ENTITY boat \"Boaty\">\n"
    "  <!NOTATION gif SYSTEM \"viewer\">\n"
    "]>\n"
    "<?style type=\"x\"?>\n"
    "<!-- survey -->\n"
    "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:h=\"urn:h\">\n"
    "  <trk><name>Lake &amp; &boat; &lt;north&gt; \xf0\x9f\x98\x80 \xc3\xa9</name>\n"
    "    <trkseg>\n"
    "      <trkpt lat=\"52.5\" lon=\"13.4\" note=\"a &quot;b&quot; &amp; 'c' &#10;d\"><ele>3.5</ele>"
    "<extensions><h:depth>123</h:depth></extensions></trkpt>\n"
    "      <trkpt lat=\"52.6\" lon=\"13.5\"><desc><![CDATA[<raw> & ]]]]><![CDATA[> kept]]></desc></trkpt>\n"
    "    </trkseg>\n"
    "  </trk>\n"
    "  <wpt lat=\"1\" lon=\"2\"/><!--c2--><wpt lat=\"3\" lon=\"4\">\ttab</wpt>\n"
    "</gpx>\n";

TEST_F(ObjModelTest, RoundTripGivesTheSameTree) {
  ASSERT_TRUE(Load(kSample)) << U8(model.GetErrorMsg(0));
  const std::string first = Dump(doc);
  // The &#10; in the attribute becomes a real newline in the value and the &quot; references
  // become quotes.
  EXPECT_NE(first.find("@note=[a \"b\" & 'c' \nd]"), std::string::npos) << first;
  // Predefined references and the internal entity boat are replaced by their text in the element's
  // content.
  EXPECT_NE(first.find("Lake & Boaty <north> \xf0\x9f\x98\x80 \xc3\xa9"), std::string::npos) << first;
  // Type 4 is a CDATA section. The match ends with Dump's own closing bracket right after the two
  // brackets, so the first section's value is "<raw> & ]]" alone and is not merged with the
  // second.
  EXPECT_NE(first.find("4  [<raw> & ]]]"), std::string::npos) << first;
  const WideString text = SaveText(doc);
  // The character beyond the BMP is saved as one decimal reference for the whole code point, not
  // as two surrogate halves.
  EXPECT_NE(text.find(u"&#128512;"), WideString::npos);

  // Reloading the saved text must give the same dump and save to the same text again, so a save
  // followed by a load is a fixed point.
  ASSERT_TRUE(Load(XpWideToUtf8(text))) << U8(model.GetErrorMsg(0)) << "\n" << U8(text);
  EXPECT_EQ(Dump(doc), first);
  EXPECT_EQ(SaveText(doc), text);
}

TEST_F(ObjModelTest, TheTreeFollowsTheEvents) {
  ASSERT_TRUE(Load(kSample));
  TXpElement* gpx = doc->DocumentElement();
  ASSERT_NE(gpx, nullptr);
  EXPECT_EQ(U8(gpx->GetAttribute(u"version")), "1.1");
  // creator was never written in the element; its value comes from the ATTLIST default, which is
  // why Specified is false for it and true for version.
  EXPECT_EQ(U8(gpx->GetAttribute(u"creator")), "me");  // defaulted
  EXPECT_FALSE(gpx->GetAttributeNode(u"creator")->Specified());
  EXPECT_TRUE(gpx->GetAttributeNode(u"version")->Specified());
  EXPECT_EQ(U8(gpx->Defaultnamespace()), "http://www.topografix.com/GPX/1/1");
  const auto depths = gpx->GetElementsByTagName(u"depth");
  ASSERT_EQ(depths->Length(), 1);
  EXPECT_EQ(U8(depths->Item(0)->NamespaceURI()), "urn:h");
  EXPECT_EQ(U8(depths->Item(0)->XmlDocument()), "<h:depth>123</h:depth>");
  ASSERT_NE(doc->DocType(), nullptr);
  // The internal subset holds its five declarations as children: two ELEMENT, one ATTLIST, one
  // ENTITY and one NOTATION.
  EXPECT_EQ(doc->DocType()->ChildNodes()->Length(), 5);
  // A count of one after the load shows the model holds no extra reference of its own to either
  // node.
  EXPECT_EQ(gpx->RefCount(), 1);  // the object model keeps nothing after the load
  EXPECT_EQ(doc->RefCount(), 1);
}

// Each element is told once its subtree is whole; one it empties stays in the
// tree, empty, and the load goes on around it.
TEST_F(ObjModelTest, ElementsAreToldWhenCompleteAndMayBeEmptied) {
  std::string seen;
  // The handler runs once an element's subtree is complete, so children report before their
  // parents. The first trkseg reports text "1" and is then emptied, so the enclosing trk later
  // reports only "n".
  model.OnElementLoaded = [&](TXpElement* element) {
    seen += U8(element->NodeName()) + "(" + U8(element->Text()) + ") ";
    if (element->NodeName() == u"trkseg") element->RemoveAll();
  };
  ASSERT_TRUE(Load("<gpx><trk><trkseg><trkpt><ele>1</ele></trkpt><trkpt/></trkseg><name>n</name>"
                   "<trkseg><trkpt><ele>2</ele></trkpt></trkseg></trk></gpx>"));
  // Emptying removes only the trkseg's children: each trkseg stays in place, saved empty, and its
  // following sibling name still loads.
  EXPECT_EQ(seen, "ele(1) trkpt(1) trkpt() trkseg(1) name(n) ele(2) trkpt(2) trkseg(2) trk(n) gpx(n) ");
  EXPECT_EQ(U8(SaveText(doc)), "<gpx><trk><trkseg/><name>n</name><trkseg/></trk></gpx>");
  EXPECT_EQ(doc->DocumentElement()->RefCount(), 1);
}

TEST_F(ObjModelTest, AFailedLoadLeavesAnEmptyDocument) {
  ASSERT_TRUE(Load("<a><b/></a>"));
  // The second load fails on the unclosed b and must not leave the first load's a in the document.
  EXPECT_FALSE(Load("<a><b></a>"));
  EXPECT_GE(model.ErrorCount(), 1);
  EXPECT_EQ(doc->ChildNodes()->Length(), 0);
  ASSERT_TRUE(Load("<c/>"));
  EXPECT_EQ(U8(SaveText(doc)), "<c/>");
}

TEST_F(ObjModelTest, AFailedLoadKeepsTheParsersLinesAndTheNextLoadWorks) {
  const std::string bad = Write("bad.xml", "<a>\n<b></a>");
  const std::string good = Write("good.xml", "<?xml-stylesheet href=\"s.xsl\"?><r><q/></r>");
  // TrackElements records element names across loads; a failed load records the names it has
  // already read, as the last check shows.
  model.TrackElements = true;
  ASSERT_TRUE(model.LoadDataSource(WideString(good.begin(), good.end())));
  EXPECT_EQ(model.ErrorCount(), 0);
  EXPECT_FALSE(model.LoadDataSource(WideString(bad.begin(), bad.end())));
  ASSERT_EQ(model.ErrorCount(), 1);
  // The error line names the file and the line where the parser stopped: </a> is on the second
  // line.
  EXPECT_NE(Errors().find("File: "), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("Line: 2"), std::string::npos) << Errors();
  EXPECT_EQ(model.DocumentElement(), nullptr);
  // Indexes below zero or at ErrorCount and beyond give this fixed text instead of failing.
  EXPECT_EQ(U8(model.GetErrorMsg(-1)), "ERROR INDEX OUT OF BOUNDS");
  EXPECT_EQ(U8(model.GetErrorMsg(model.ErrorCount())), "ERROR INDEX OUT OF BOUNDS");
  ASSERT_TRUE(model.LoadDataSource(WideString(good.begin(), good.end())));
  // The saved text puts a CR LF after a processing instruction before the root.
  EXPECT_EQ(U8(model.XmlDocument()), "<?xml-stylesheet href=\"s.xsl\"?>\r\n<r><q/></r>");
  // A load clears neither the stylesheet list nor the tracked names.
  EXPECT_EQ(model.StylePIs().Length(), 2);
  EXPECT_EQ(model.TrackedElements(), (std::set<WideString>{u"a", u"b", u"q", u"r"}));
  EXPECT_TRUE(model.TrackedAttributes().empty());
}

TEST_F(ObjModelTest, AFailedLoadKeepsTheEncodingAndBaseOfTheDocumentBefore) {
  const std::string latin = Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c/>");
  std::filesystem::create_directory(folder.Path("other"));
  const std::string bad = Write("other/bad.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b></a>");
  ASSERT_TRUE(model.LoadDataSource(XpUtf8ToWide(latin)));
  const std::string base = U8(model.DocLocation());
  ASSERT_NE(base, "");
  // Three ways to fail: a parse error in a file from another folder, a missing file, and a parse
  // error read from memory.
  const std::function<bool()> failures[] = {
      [&] { return model.LoadDataSource(XpUtf8ToWide(bad)); },
      [&] { return model.LoadDataSource(XpUtf8ToWide(folder.Path("other/none.xml"))); },
      [&] { return Load("<a><b></a>"); },
  };
  for (const auto& fail : failures) {
    EXPECT_FALSE(fail());
    // Each failure keeps the encoding and location of the last good load, ISO-8859-1 from the
    // Latin file, so a later save writes as that file was read.
    EXPECT_EQ(model.OutCharSet, ceISO88591);
    EXPECT_EQ(U8(model.DocLocation()), base);
  }
  ASSERT_TRUE(Load("<c/>"));
  // A successful load from memory has no location, so the base is cleared.
  EXPECT_EQ(U8(model.DocLocation()), "");
}

TEST_F(ObjModelTest, AMissingFileAndAForeignExceptionStillLeaveALine) {
  EXPECT_FALSE(model.LoadDataSource(u"/no/such/file.xml"));
  EXPECT_GE(model.ErrorCount(), 1);
  // An error outside the library's own family gets a line of its own.
  model.OnPreserveSpace = [](TXpComponent*, const WideString&, bool&) { throw std::runtime_error("boom"); };
  EXPECT_FALSE(Load("<a> <b/> </a>"));
  ASSERT_EQ(model.ErrorCount(), 1);
  // A foreign exception carries no position, so file, line and column are left empty or zero.
  EXPECT_EQ(U8(model.GetErrorMsg(0)), "File: . Line: 0 Col: 0 Error: boom");
  EXPECT_EQ(doc->ChildNodes()->Length(), 0);
  // With RaiseErrors on, the same exception reaches the caller, and the document is still left
  // empty.
  model.RaiseErrors = true;
  EXPECT_THROW(Load("<a> <b/> </a>"), std::runtime_error);
  EXPECT_EQ(doc->ChildNodes()->Length(), 0);
}

TEST_F(ObjModelTest, XslTextKeepsItsBlanks) {
  model.NormalizeData = true;
  // NormalizeData trims p's blanks to "b" but leaves those in xsl:text as read.
  ASSERT_TRUE(Load("<x><xsl:text>  a  </xsl:text><p>  b  </p></x>"));
  EXPECT_EQ(U8(model.XmlDocument()), "<x><xsl:text>  a  </xsl:text><p>b</p></x>");
}

TEST_F(ObjModelTest, DocumentWriteTakesOneReference) {
  TXpRef<TXpDocument> other = TXpDocument::Create();
  // Setting the document already held changes no reference count.
  model.SetDocument(doc);  // the same one: nothing changes
  EXPECT_EQ(doc->RefCount(), 1);
  // A null is ignored: the model keeps its document.
  model.SetDocument(nullptr);
  EXPECT_EQ(model.Document(), doc);
  model.SetDocument(other);
  // The model's reference and the test's make two; later loads fill this document.
  EXPECT_EQ(other->RefCount(), 2);
  ASSERT_TRUE(Load("<z/>"));
  EXPECT_EQ(U8(other->ChildNodes()->XmlDocument()), "<z/>");
}

// A document read from memory or built by hand has no encoding read: its save
// writes one that the file names, or UTF-8, so that both readers take back the
// same text, raw characters of a comment included.
TEST_F(ObjModelTest, SavesWithoutAnEncodingReadReadBack) {
  const std::string cafe = "caf\xc3\xa9";
  const struct {
    const char* name;
    std::string document;  // loaded from memory; empty: built by hand
    TXpCharEncoding outCharSet;
    std::string declaration;  // what the saved file starts with
  } cases[] = {
      {"no declaration", "<!--" + cafe + "--><r/>", ceUnknown, "<!--"},
      {"a declaration naming UTF-8", "<?xml version='1.0' encoding='UTF-8'?><!--" + cafe + "--><r/>", ceUnknown,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"a declaration naming ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><!--caf\xe9--><r/>",
       ceUnknown, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {"a declaration naming another encoding than the one set",
       "<?xml version='1.0' encoding='UTF-8'?><!--" + cafe + "--><r/>", ceISO88591,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {"a declaration without an encoding, ISO-8859-1 set", "<?xml version='1.0'?><!--" + cafe + "--><r/>",
       ceISO88591, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {"no declaration, ISO-8859-1 set", "<!--" + cafe + "--><r/>", ceISO88591,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {"built by hand", "", ceUnknown, "<!--"},
  };
  // Each case gets a fresh model; with the signature off the file starts with the declaration or
  // the comment, which the prefix check needs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXpObjModel source;
    source.WriteUTF8Signature = false;
    if (c.document.empty()) {
      TXpDocument* built = source.Document();
      built->AppendChild(built->CreateComment(XpUtf8ToWide(cafe)));
      built->AppendChild(built->CreateElement(u"r"));
    } else {
      ASSERT_TRUE(source.LoadMemory(c.document.data(), static_cast<int>(c.document.size())));
    }
    // Set after the load, OutCharSet overrides whatever encoding the declaration named.
    source.OutCharSet = c.outCharSet;
    const std::string out = folder.Path("saved.xml");
    ASSERT_TRUE(source.SaveToFile(XpUtf8ToWide(out)));
    EXPECT_EQ(Read(out).substr(0, c.declaration.size()), c.declaration);
    // xmllint re-encodes the file as UTF-8, so the comment matches the UTF-8 bytes of cafe only if
    // the file's declaration and its bytes agree.
    const TXmlOracleResult oracle = TXmlOracle::Run({"--encode", "UTF-8"}, out);
    EXPECT_TRUE(oracle.Ok()) << oracle.errors;
    EXPECT_NE(oracle.output.find("<!--" + cafe + "-->"), std::string::npos) << oracle.output;
    TXpObjModel again;
    ASSERT_TRUE(again.LoadDataSource(XpUtf8ToWide(out))) << U8(again.GetErrorMsg(0));
    const TXpNode* comment = again.Document()->FirstChild();
    // When the file starts with a declaration, the first loaded child is not the comment, so one
    // step goes past it.
    if (comment->NodeType() != COMMENT_NODE) comment = comment->NextSibling();
    EXPECT_EQ(U8(comment->NodeValue()), cafe);
  }
}

// What the API lets a caller build but no parser reads back is refused by the
// save with the reason, and the file is left as it was.
TEST_F(ObjModelTest, SavesRefuseTreesThatWouldNotReadBack) {
  const struct {
    const char* name;
    std::function<void(TXpDocument*, TXpElement*)> build;
    std::string reason;
  } cases[] = {
      {"an element renamed", [](TXpDocument*, TXpElement* r) { r->SetNodeName(u"a b"); },
       "The document holds the name \"a b\", which is no XML name and cannot be written"},
      {"an attribute renamed",
       [](TXpDocument*, TXpElement* r) {
         // An attribute added normally is renamed afterwards; the new name starts with a digit,
         // which XML names may not.
         r->SetAttribute(u"a", u"1");
         r->GetAttributeNode(u"a")->SetNodeName(u"1a");
       },
       "The document holds the name \"1a\", which is no XML name and cannot be written"},
      {"an instruction named xml after the start",
       [](TXpDocument*, TXpElement* r) { r->AppendChild(r->OwnerDocument()->CreateProcessingInstruction(u"xml", u"v")); },
       "The document holds a processing instruction named \"xml\" after its start and cannot be written"},
      {"an instruction named XmL at the start",
       [](TXpDocument* d, TXpElement* r) { d->InsertBefore(d->CreateProcessingInstruction(u"XmL", u"v"), r); },
       "The document holds a processing instruction named \"XmL\" after its start and cannot be written"},
      {"an instruction target with a blank",
       [](TXpDocument* d, TXpElement* r) { r->AppendChild(d->CreateProcessingInstruction(u"a b", u"v")); },
       "The document holds the name \"a b\", which is no XML name and cannot be written"},
      {"a document type name",
       [](TXpDocument* d, TXpElement* r) { d->InsertBefore(d->CreateDocumentType(u"g p x", false), r); },
       "The document holds the name \"g p x\", which is no XML name and cannot be written"},
      {"an attribute added twice through the map",
       [](TXpDocument* d, TXpElement* r) {
         // Adding through the map skips the check that SetAttribute makes, so the element holds
         // two attributes named id.
         r->SetAttribute(u"id", u"1");
         TXpRef<TXpAttribute> second = d->CreateAttribute(u"id");
         second->SetNodeValue(u"2");
         r->Attributes()->Add(second);
       },
       "The element \"r\" holds the attribute \"id\" twice and cannot be written"},
      {"no element", [](TXpDocument* d, TXpElement* r) { d->RemoveChild(r); },
       "The document has no element and cannot be written"},
      {"a second element at the top", [](TXpDocument* d, TXpElement*) { d->AppendChild(d->CreateElement(u"s")); },
       "The document holds more than one element at its top and cannot be written"},
      {"text at the top", [](TXpDocument* d, TXpElement*) { d->AppendChild(d->CreateTextNode(u"t")); },
       "The document holds text outside its element and cannot be written"},
      {"a document type after the element",
       [](TXpDocument* d, TXpElement*) { d->AppendChild(d->CreateDocumentType(u"r", false)); },
       "The document holds a document type after its element and cannot be written"},
      {"a declaration in an element",
       [](TXpDocument* d, TXpElement* r) {
         // The declaration is made by a document type but placed in the element, outside every
         // document type.
         TXpRef<TXpDocumentType> type = d->CreateDocumentType(u"r", false);
         r->AppendChild(type->CreateDTDEntity(u"e"));
       },
       "The document holds a declaration outside its document type and cannot be written"},
      {"an element in the document type",
       [](TXpDocument* d, TXpElement* r) {
         TXpRef<TXpDocumentType> type = d->CreateDocumentType(u"r", false);
         d->InsertBefore(type, r);
         type->AppendChild(d->CreateElement(u"e"));
       },
       "The document type holds a node that is no declaration and cannot be written"},
      {"a default naming an entity no longer declared",
       [](TXpDocument* d, TXpElement* r) {
         TXpRef<TXpDocumentType> type = d->CreateDocumentType(u"r", false);
         d->InsertBefore(type, r);
         TXpRef<TXpDTDAttlist> list = type->CreateDTDAttlist(u"r");
         type->AppendChild(list);
         // The default value references gone, which no declaration in the type makes.
         list->AppendChild(list->CreateDTDAttDefinition(u"d", 1, nullptr, 1, u"v &gone;"));
       },
       "The default of the attribute \"d\" names the entity \"gone\", which no declaration before it makes and "
       "cannot be written"},
      {"two attributes our parser takes for one",
       [](TXpDocument*, TXpElement* r) {
         // The two names differ only in case; the message names the second one, LAT.
         r->SetAttribute(u"lat", u"1");
         r->SetAttribute(u"LAT", u"2");
       },
       "The element \"r\" holds the attribute \"LAT\" twice and cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXpObjModel built;
    TXpDocument* document = built.Document();
    TXpRef<TXpElement> root = document->CreateElement(u"r");
    document->AppendChild(root);
    // Each case gets its own model with a root r already placed, then breaks the tree in one way.
    c.build(document, root);
    // The target already holds <kept/>; the failed save must leave those bytes unchanged.
    const std::string out = Write("kept.xml", "<kept/>");
    EXPECT_FALSE(built.SaveToFile(XpUtf8ToWide(out)));
    ASSERT_EQ(built.ErrorCount(), 1);
    // A refusal reports the target file with line and column zero, followed by the reason.
    EXPECT_EQ(U8(built.GetErrorMsg(0)), "File: " + out + ". Line: 0 Col: 0 Error: " + c.reason);
    EXPECT_EQ(Read(out), "<kept/>");
  }
  // Whatever else the parser refuses is found by reading the text back before
  // anything is written: here a declaration whose content model was taken away.
  TXpObjModel built;
  TXpDocument* document = built.Document();
  TXpRef<TXpDocumentType> type = document->CreateDocumentType(u"r", false);
  document->AppendChild(type);
  type->AppendChild(type->CreateDTDElement(u"r", 4));
  document->AppendChild(document->CreateElement(u"r"));
  TXpMemoryStream stream;
  // A refusal to a stream writes no byte; its message embeds the parser's own error, with an empty
  // file and its line.
  EXPECT_FALSE(built.SaveToStream(stream));
  EXPECT_EQ(stream.Size(), 0);
  ASSERT_EQ(built.ErrorCount(), 1);
  EXPECT_NE(U8(built.GetErrorMsg(0)).find("Error: The text written would not read back (File: . Line: 1 Col: "),
            std::string::npos)
      << U8(built.GetErrorMsg(0));
}

TEST_F(ObjModelTest, SavesTheEncodingReadAndReplacesFilesSafely) {
  const std::string latin = Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><c>Z\xfcrich</c>");
  ASSERT_TRUE(model.LoadDataSource(WideString(latin.begin(), latin.end()))) << Errors();
  EXPECT_EQ(model.OutCharSet, ceISO88591);
  const std::string out = folder.Path("out.xml");
  // The scheme is matched in any case and stripped, so the local path is written.
  ASSERT_TRUE(model.SaveToFile(u"FiLe://" + WideString(out.begin(), out.end())));
  // The file keeps the declaration read, gets no signature and ends it with CR LF; ü is written as
  // a decimal reference.
  EXPECT_EQ(Read(out), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<c>Z&#252;rich</c>");  // no signature

  const std::string utf8 = Write("utf8.xml", "<c>Z\xc3\xbcrich \xe2\x82\xac</c>");
  ASSERT_TRUE(model.LoadDataSource(WideString(utf8.begin(), utf8.end())));
  EXPECT_EQ(model.OutCharSet, ceUTF8);
  ASSERT_TRUE(model.SaveToFile(WideString(out.begin(), out.end())));
  // A file read without a declaration is saved as UTF-8 with the signature and no declaration,
  // non-ASCII characters as references.
  EXPECT_EQ(Read(out), "\xef\xbb\xbf<c>Z&#252;rich &#8364;</c>");
  model.WriteUTF8Signature = false;
  ASSERT_TRUE(model.SaveToFile(WideString(out.begin(), out.end())));
  EXPECT_EQ(Read(out), "<c>Z&#252;rich &#8364;</c>");

  // A save that cannot finish leaves no partial file behind.
  EXPECT_FALSE(model.SaveToFile(u"/no/such/folder/x.xml"));
  EXPECT_GE(model.ErrorCount(), 1);
}

// A stream that takes no byte, as a full disk or a closed pipe does.
class TRefusingStream : public TXpStream {
public:
  // Every call reports zero bytes, so a save gets none of its text through.
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TXpSeekOrigin) override { return 0; }
  std::int64_t Size() override { return 0; }
};

TEST_F(ObjModelTest, ASaveThatCannotWriteTheWholeTextFailsAndKeepsTheOldFile) {
  ASSERT_TRUE(Load("<z>text</z>"));
  TRefusingStream refusing;
  // A save that writes less than its whole text fails with exactly one error.
  EXPECT_FALSE(model.SaveToStream(refusing));
  EXPECT_EQ(model.ErrorCount(), 1) << Errors();

  // No encoding can write a lone surrogate: the text would end before it.
  const std::string out = Write("old.xml", "<old/>");
  // A high surrogate with no low one after it, which no encoding can write.
  doc->DocumentElement()->AppendChild(doc->CreateComment(u"before \xD800 after"));
  EXPECT_FALSE(model.SaveToFile(WideString(out.begin(), out.end())));
  EXPECT_NE(Errors().find("unpaired surrogate"), std::string::npos) << Errors();
  // Refused before writing: the old file keeps its bytes and the memory stream stays empty.
  EXPECT_EQ(Read(out), "<old/>");
  TXpMemoryStream stream;
  EXPECT_FALSE(model.SaveToStream(stream));
  EXPECT_EQ(stream.Size(), 0);
}

// A text XML 1.0 cannot carry is refused on save, whether the writer would put
// it as a reference or, asked to replace no characters, as itself: what is
// saved must load again. xmllint reads back what is saved.
TEST_F(ObjModelTest, ASaveRefusesCharactersXmlCannotCarry) {
  const std::string out = Write("kept.xml", "<old/>");
  const WideString target(out.begin(), out.end());
  struct Case {
    const char* what;
    std::function<void(TXpElement*)> put;
    const char* character;
  };
  const Case cases[] = {
      {"U+0001 in a text", [](TXpElement* e) { e->CreateChildText(u"a\u0001b"); }, "U+0001"},
      {"U+FFFE in a text", [](TXpElement* e) { e->CreateChildText(u"a\uFFFEb"); }, "U+FFFE"},
      {"U+FFFF in an attribute", [](TXpElement* e) { e->SetAttribute(u"v", u"\uFFFF"); }, "U+FFFF"},
      {"U+001F in a comment", [](TXpElement* e) { e->AppendChild(e->OwnerDocument()->CreateComment(u"\u001F")); },
       "U+001F"},
      {"U+0000 in a CDATA section", [](TXpElement* e) { e->CreateChildCDataSection(WideString(1, u'\0')); },
       "U+0000"},
      {"U+0008 in a processing instruction",
       [](TXpElement* e) { e->AppendChild(e->OwnerDocument()->CreateProcessingInstruction(u"p", u"\u0008")); },
       "U+0008"},
  };
  for (const Case& test : cases) {
    // Both settings are tried; each load of <r/> drops the previous case's bad character.
    for (bool noReplacement : {false, true}) {
      ASSERT_TRUE(Load("<r/>"));
      doc->SetNoCharReplacement(noReplacement);
      test.put(doc->DocumentElement());
      EXPECT_FALSE(model.SaveToFile(target)) << test.what;
      // The message names the character as a U+ code, whichever way the writer would have put it.
      EXPECT_NE(Errors().find(std::string("holds the character ") + test.character + ", which XML 1.0 cannot carry"),
                std::string::npos)
          << test.what << ": " << Errors();
      EXPECT_EQ(Read(out), "<old/>") << test.what;
    }
  }
  // What a parser takes stays writable: tab, line ends, U+FFFD, characters
  // beyond the BMP, and a reference's spelling inside a comment or CDATA.
  ASSERT_TRUE(Load("<r/>"));
  doc->SetNoCharReplacement(false);
  TXpElement* root = doc->DocumentElement();
  // Tab, LF, CR, U+FFFD and a character beyond the BMP, all in XML 1.0's allowed range.
  root->CreateChildText(u"\t\n\r\uFFFD\U0001F41F");
  // The two code units bordering the surrogate range, both allowed.
  root->SetAttribute(u"v", u"\uD7FF\uE000");
  // Inside a comment or a CDATA section a reference's spelling is plain text, so it names no
  // character and passes.
  root->AppendChild(doc->CreateComment(u"&#1;"));
  root->CreateChildCDataSection(u"&#xFFFE;");
  ASSERT_TRUE(model.SaveToFile(target)) << Errors();
  // xmllint with --noout must parse the saved file without error.
  const TXmlOracleResult check = TXmlOracle::Run({"--noout"}, out);
  EXPECT_EQ(check.exitCode, 0) << check.errors;
}

TEST_F(ObjModelTest, OnlyALeadingFtpSchemeUploadsAndNeverWithNetworkOff) {
  ASSERT_TRUE(Load("<z/>"));
  // The scheme is matched in any case; with network access off the upload fails and the message
  // names host, port and path without the scheme.
  EXPECT_FALSE(model.SaveToFile(u"FTP://127.0.0.1:9/x.xml"));
  ASSERT_EQ(model.ErrorCount(), 1);
  EXPECT_NE(Errors().find("Network access is off: 127.0.0.1:9/x.xml"), std::string::npos) << Errors();
  // A name that merely contains the scheme is a local name.
  const std::string dir = folder.Path("aftp:");
  std::filesystem::create_directories(dir + "/127.0.0.1");
  EXPECT_TRUE(model.SaveToFile(WideString(dir.begin(), dir.end()) + u"//127.0.0.1/x.xml"));
  // A local save uses the default UTF-8 signature.
  EXPECT_EQ(Read(dir + "/127.0.0.1/x.xml"), "\xef\xbb\xbf<z/>");
}

TEST_F(ObjModelTest, NetworkOffContactsNoHttpDtdButLocalDtdsLoad) {
  // A listener that only records whether anything connected, so a network attempt shows even
  // though it would fail.
  TQuietListener listener;
  const std::string port = std::to_string(listener.Port());
  const std::string remote = Write("remote.xml", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:" + port + "/r.dtd\"><r/>");
  // A DTD named by an http system identifier makes the load fail with network access off, and the
  // listener must see no connection.
  EXPECT_FALSE(model.LoadDataSource(WideString(remote.begin(), remote.end())));
  EXPECT_NE(Errors().find("Network access is off: 127.0.0.1:" + port + "/r.dtd"), std::string::npos)
      << Errors();
  EXPECT_FALSE(listener.SomeoneConnected());
  // A document named by an http URL is refused the same way, again with no connection.
  EXPECT_FALSE(model.LoadDataSource(WideString(u"http://127.0.0.1:") + XpUtf8ToWide(port) + u"/doc.xml"));
  EXPECT_FALSE(listener.SomeoneConnected());

  Write("local.dtd", "<!ENTITY who \"local\">");
  // A relative DTD name resolves beside the document, and its entity fills the root's text.
  const std::string local = Write("local.xml", "<!DOCTYPE r SYSTEM \"local.dtd\"><r>&who;</r>");
  ASSERT_TRUE(model.LoadDataSource(WideString(local.begin(), local.end()))) << Errors();
  EXPECT_EQ(U8(model.DocumentElement()->Text()), "local");
}

TEST_F(ObjModelTest, OnlyTheExternalSubsetBecomesTheExternalDtd) {
  Write("more.ent", "<!ELEMENT extra EMPTY>");
  Write("subset.dtd", "<!ELEMENT s EMPTY>\n<!ENTITY % more SYSTEM \"more.ent\">\n%more;\n<!ELEMENT last EMPTY>");
  // The document names subset.dtd as external subset and declares r in its internal subset.
  const std::string path = Write("pe.xml", "<!DOCTYPE r SYSTEM \"subset.dtd\" [<!ELEMENT r ANY>]><r/>");
  ASSERT_TRUE(model.LoadDataSource(WideString(path.begin(), path.end()))) << Errors();
  TXpDocumentType* type = doc->DocType();
  ASSERT_NE(type, nullptr);
  ASSERT_NE(type->ExternalDTD(), nullptr);
  // ExternalDTD is named by the external subset's system identifier; r, from the internal subset,
  // is not among its children.
  EXPECT_EQ(U8(type->ExternalDTD()->NodeName()), "subset.dtd");
  std::string names;
  for (const TXpNode* node : type->ExternalDTD()->ChildNodes()->Nodes()) {
    // A node with children is shown with its first child's name in parentheses.
    names += U8(node->NodeName()) + (node->HasChildNodes() ? "(" + U8(node->FirstChild()->NodeName()) + ")" : "") +
             ";";
  }
  // The entity's declarations stay where it was referenced, after those before.
  EXPECT_EQ(names, "s;more;more.ent(extra);last;") << names;
  // The external subset records where it was read from.
  EXPECT_FALSE(U8(type->ExternalDTD()->BaseURI()).empty());
}

TEST_F(ObjModelTest, AResolveHandlerSetAfterCreationRedirectsEntities) {
  const std::string right = Write("right.ent", "redirected");
  // Set after the model is built, the handler rewrites every external identifier to right.ent, so
  // wrong.ent is never looked for.
  model.SetOnResolveEntity([&](TXpComponent*, const WideString&, const WideString&, const WideString&,
                               WideString& identifier) { identifier = XpUtf8ToWide(right); });
  const std::string path = Write("e.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"wrong.ent\">]><r>&e;</r>");
  ASSERT_TRUE(model.LoadDataSource(WideString(path.begin(), path.end()))) << Errors();
  EXPECT_EQ(U8(model.DocumentElement()->Text()), "redirected");
}

// A relative system identifier is read against the resource that declares the
// entity, as xmllint reads it: a DTD in a subfolder names files beside itself,
// and so does a parameter entity two folders down.
TEST_F(ObjModelTest, EntitiesResolveAgainstTheResourceThatDeclaresThem) {
  // g, declared in dtd/d.dtd, names t.txt, which must resolve to dtd/t.txt. h, declared in
  // dtd/more/p.ent, names h.txt, which must resolve to dtd/more/h.txt and not more/h.txt. l,
  // declared in the document, names local.txt beside the document.
  std::filesystem::create_directories(folder.Path("dtd/more"));
  Write("t.txt", "beside the document");
  Write("dtd/t.txt", "beside the DTD");
  Write("more/h.txt", "wrong folder");
  Write("dtd/more/h.txt", "beside the parameter entity");
  Write("local.txt", "named by the document");
  Write("dtd/d.dtd",
        "<!ELEMENT r ANY><!ELEMENT s ANY><!ENTITY g SYSTEM \"t.txt\"><!ENTITY % p SYSTEM \"more/p.ent\">%p;");
  Write("dtd/more/p.ent", "<!ENTITY h SYSTEM \"h.txt\">");
  const std::string path = Write("doc.xml",
                                 "<!DOCTYPE r SYSTEM \"dtd/d.dtd\" [<!ENTITY l SYSTEM \"local.txt\">]>"
                                 "<r><s>&g;</s><s>&h;</s><s>&l;</s></r>");
  ASSERT_TRUE(model.LoadDataSource(XpUtf8ToWide(path))) << Errors();
  const std::string ours = U8(model.DocumentElement()->SelectString(u"concat(s[1], '|', s[2], '|', s[3])"));
  EXPECT_EQ(ours, "beside the DTD|beside the parameter entity|named by the document");
  // xmllint loads the DTD and replaces entities, then prints the same concatenation with a newline
  // after it.
  const TXmlOracleResult oracle = TXmlOracle::Run({"--loaddtd", "--noent", "--xpath", "concat(/r/s[1], '|', /r/s[2], '|', /r/s[3])"}, path);
  EXPECT_EQ(oracle.output, ours + "\n") << oracle.errors;
}

// The setting for files of unknown origin: external DTDs and entities only from
// the document's folder and below, links followed; off, as by default, any
// local file is read.
TEST_F(ObjModelTest, EntitiesFromTheDocumentFolderOnlyRefusesEverythingElse) {
  TTempFolder outside("objmodel-outside");
  const std::string secret = outside.Path("secret.txt");
  std::ofstream(secret) << "secret";
  std::filesystem::create_directories(folder.Path("doc/sub"));
  Write("doc/sub/ok.txt", "below");
  Write("doc/sub/d.dtd", "<!ENTITY below SYSTEM \"ok.txt\"><!ENTITY up SYSTEM \"../../beside.txt\">");
  Write("beside.txt", "beside the folder");
  // A link inside the document's folder that leads to a file outside it.
  std::filesystem::create_symlink(secret, folder.Path("doc/link.txt"));
  struct Case {
    const char* what;
    std::string document;
    const char* refused;  // the file named in the refusal, or nothing for an answer
    const char* text;
  };
  // The document is doc/case.xml, so doc is its folder: ../beside.txt and ../../beside.txt from
  // doc/sub both land in the test folder above it.
  const Case cases[] = {
      {"a file below", "<!DOCTYPE r [<!ENTITY e SYSTEM \"sub/ok.txt\">]><r>&e;</r>", nullptr, "below"},
      {"a DTD below naming a file below it", "<!DOCTYPE r SYSTEM \"sub/d.dtd\"><r>&below;</r>", nullptr, "below"},
      {"an absolute name", "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret + "\">]><r>&e;</r>", "secret.txt", ""},
      {"a climb out", "<!DOCTYPE r [<!ENTITY e SYSTEM \"../beside.txt\">]><r>&e;</r>", "beside.txt", ""},
      {"a climb out from a DTD below", "<!DOCTYPE r SYSTEM \"sub/d.dtd\"><r>&up;</r>", "beside.txt", ""},
      {"a link out", "<!DOCTYPE r [<!ENTITY e SYSTEM \"link.txt\">]><r>&e;</r>", "link.txt", ""},
      {"an external DTD outside", "<!DOCTYPE r SYSTEM \"../x.dtd\"><r/>", "x.dtd", ""},
  };
  // x.dtd exists, so with the setting off the external DTD outside loads.
  Write("x.dtd", "<!ELEMENT r EMPTY>");
  for (const Case& test : cases) {
    const std::string path = Write("doc/case.xml", test.document);
    // Every case is loaded with the setting off, where all must succeed, and on, where the refused
    // ones must fail.
    for (const bool only : {false, true}) {
      TXpObjModel reader;
      reader.EntitiesFromDocumentFolderOnly = only;
      const bool loaded = reader.LoadDataSource(XpUtf8ToWide(path));
      std::string errors;
      for (const WideString& line : reader.Errors()) errors += U8(line) + "\n";
      if (only && test.refused) {
        EXPECT_FALSE(loaded) << test.what;
        EXPECT_NE(errors.find("Reading outside the document's folder is off: "), std::string::npos)
            << test.what << ": " << errors;
        // The refusal names the file, the link's own name included, not the file the link leads
        // to.
        EXPECT_NE(errors.find(test.refused), std::string::npos) << test.what << ": " << errors;
      } else {
        ASSERT_TRUE(loaded) << test.what << ": " << errors;
        // An empty expected text means the case checks only that the load succeeds.
        if (*test.text) {
          EXPECT_EQ(U8(reader.DocumentElement()->Text()), test.text) << test.what;
        }
      }
    }
  }
  // A document read from memory has no folder: nothing external is read.
  TXpObjModel memory;
  memory.EntitiesFromDocumentFolderOnly = true;
  const std::string text = "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret + "\">]><r>&e;</r>";
  // Even an absolute name is refused when the document came from memory and has no folder.
  EXPECT_FALSE(memory.LoadMemory(text.data(), static_cast<int>(text.size())));

  // A document named without a folder lies in the current one, and so do the
  // files beside it.
  const std::string named = Write("doc/named.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"sub/ok.txt\">]><r>&e;</r>");
  const std::filesystem::path before = std::filesystem::current_path();
  // The document is named without a folder, so its folder is the current one.
  std::filesystem::current_path(std::filesystem::path(named).parent_path());
  TXpObjModel bare;
  bare.EntitiesFromDocumentFolderOnly = true;
  const bool loaded = bare.LoadDataSource(u"named.xml");
  // The current folder is restored before any assertion, since a failing ASSERT would return early
  // and leave it changed for later tests.
  std::filesystem::current_path(before);
  ASSERT_TRUE(loaded) << U8(bare.Errors().empty() ? WideString() : bare.Errors()[0]);
  EXPECT_EQ(U8(bare.DocumentElement()->Text()), "below");
}

}  // namespace
