#pragma once

// The XPath tests' document: a small GPX with two segments, h: extensions,
// attributes, comments, a CDATA section and a processing instruction, and the
// ways the tests read what a query selects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DomFixture.h"
#include "lib/verAziruzi/XpDOMObjModel.h"

namespace {

const char kGpx[] =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE gpx [<!NOTATION png SYSTEM \"viewer\">"
    "<!ENTITY pic SYSTEM \"pics/p.png\" NDATA png><!ENTITY txt \"text\">]>"
    "<gpx version=\"1.1\" xmlns:h=\"urn:h\" xmlns:gpxx=\"urn:x\">"
    "<!--tracks-->"
    "<trk><name>Lake</name>"
    "<trkseg>"
    "<trkpt lat=\"47.1\" lon=\"8.1\" id=\"p1\"><ele>400</ele><time>t1</time>"
    "<extensions><h:depth>120</h:depth></extensions></trkpt>"
    "<trkpt lat=\"47.2\" lon=\"8.2\" id=\"p2\"><ele>401.5</ele><extensions><h:depth>130</h:depth></extensions></trkpt>"
    "</trkseg>"
    "<trkseg>"
    "<trkpt lat=\"47.3\" lon=\"8.3\" id=\"p3\" xml:lang=\"EN-gb\"><ele>abc</ele><name>x</name><name>y</name>"
    "<desc><![CDATA[raw <b>]]></desc></trkpt>"
    "<trkpt lat=\"47.4\" lon=\"8.4\"><ele>3.5</ele><?note hi?>tail</trkpt>"
    "</trkseg>"
    "</trk>"
    "</gpx>";

class XPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string text = kGpx;
    ASSERT_TRUE(model.LoadMemory(text.data(), static_cast<int>(text.size()))) << U8(model.GetErrorMsg(0));
  }

  TXpNode* Point(int index) { return FindAll(u"trkpt")[index]; }

  std::vector<TXpNode*> FindAll(const WideString& name) {
    std::unique_ptr<TXpNodeList> list = doc->GetElementsByTagName(name);
    return {list->Nodes().begin(), list->Nodes().end()};
  }

  // Each selected node: an element or a processing instruction by name, an
  // attribute as @name, text and CDATA as their value, others by type.
  static std::string Names(const TXpNodeList& list) {
    std::string text;
    for (const TXpNode* node : list.Nodes()) {
      if (!text.empty()) text += ',';
      switch (node->NodeType()) {
        case ATTRIBUTE_NODE: text += "@" + U8(node->NodeName()); break;
        case TEXT_NODE: text += "'" + U8(node->NodeValue()) + "'"; break;
        case CDATA_SECTION_NODE: text += "[" + U8(node->NodeValue()) + "]"; break;
        case COMMENT_NODE: text += "#comment"; break;
        case DOCUMENT_NODE: text += "#document"; break;
        default: text += U8(node->NodeName()); break;
      }
    }
    return text;
  }

  std::string Select(TXpNode* from, const WideString& expr) {
    std::unique_ptr<TXpValue> value = from->Select(expr, nullptr);
    return Names(*value->AsNodeSet());
  }

  TXpObjModel model;
  TXpRef<TXpDocument> doc = TXpRef<TXpDocument>::Share(model.Document());
};

}  // namespace
