#pragma once

// Which elements of a gpx root the reader takes as GPX's.

#include <string_view>

#include "lib/verAziruzi/XpDOMNode.h"

// The GPX elements of a gpx root are those that carry the root's prefix
// (none under an unprefixed root), whatever namespace it stands for where
// they stand, as the format's paths match names; beside them those whose
// prefix is bound to the root's namespace, and those without a prefix under
// a default namespace that is the root's. So under an unprefixed root an
// unprefixed name is GPX's in any default namespace (GPX 1.1 or 1.0,
// another program's, none, or undeclared by xmlns=""). A prefix that no
// declaration binds stands for a namespace of its own.
class TGPXNamespaces {
public:
  // An element named gpx (any letter case), with or without a prefix.
  static bool IsRoot(const TXpNode* node);

  void SetRoot(const TXpNode* root);
  // The local name of a GPX element; empty for any other node.
  std::u16string_view Local(const TXpNode* node);
  // Nodes were freed: no answer kept refers to them.
  void Forget() { fCachedParent = nullptr; }

private:
  static std::u16string_view PrefixOf(std::u16string_view name);
  // The namespace a prefix stands for at node, as a key: an undeclared prefix
  // stands for one named after itself, apart from every URI.
  static WideString NamespaceKey(const TXpNode* node, std::u16string_view prefix);
  static bool DeclaresItself(const TXpNode* node, std::u16string_view prefix);
  static bool IsElementLike(const TXpNode* node);
  bool InRootNamespace(const TXpNode* node);

  WideString fRootPrefix;
  WideString fRootNamespace;
  // The nearest element above the last one asked about that declares its
  // prefix, with the answer there: nearly always nothing on the way up to it
  // declares the prefix again.
  const TXpNode* fCachedParent = nullptr;
  WideString fCachedPrefix;
  bool fCachedInRoot = false;
};
