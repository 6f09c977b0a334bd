/*
 * Tests statement-list editing on NodeFunction and pointer collection in NodeMapper. The
 * statements are label-carrying skips built by skip. body renders the list as each statement's
 * first label, followed by "?" for any statement whose parent is not the function. Each expected
 * string therefore checks both the order and the parent links after every edit, while lookupLabel
 * and findLabel check the label map separately.
 */
#include "frontend/FrontendExceptions.h"
#include "frontend/NodeFunction.h"
#include "frontend/NodeMapper.h"
#include "frontend/NodeStatement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Built with a null parent; the NodeFunction method that takes the statement has to set the
// parent, as body checks.
std::unique_ptr<NodeStatement> skip(std::vector<std::string> labels) {
  auto statement = std::make_unique<NodeSkip>(nullptr);
  statement->labels = std::move(labels);
  return statement;
}

// The labels of the top-level statements in list order, "-" for none.
std::string body(const NodeFunction &function) {
  std::string text;
  for (const auto &statement : function.statements) {
    text += statement->labels.empty() ? "-" : statement->labels.front();
    text += statement->parent == &function ? " " : "? ";
  }
  return text;
}

TEST(NodeFunctionEditing, AppendInsertAndReplace) {
  NodeFunction function(nullptr, "f", 0);
  function.addStatement(skip({"A"}));
  EXPECT_EQ(nullptr, function.findLabel("A")) << "a plain append registers no label";
  function.addStatementWithLabels(skip({"C"}));
  NodeStatement *c = function.statements.back().get();
  function.insertStatementBefore(skip({"B"}), c);
  // A null position appends, so E goes last.
  function.insertStatementBefore(skip({"E"}), nullptr);
  EXPECT_EQ("A B C E ", body(function));
  EXPECT_EQ(c, function.lookupLabel("C"));
  EXPECT_THROW(function.addStatementWithLabels(skip({"B"})), LabelAlreadyExistsException);
  // The throwing call still left a B at the end, as the later body "A B - E" shows, so pop_back
  // drops it.
  function.statements.pop_back();

  StatementList more;
  more.push_back(skip({"A"}));
  EXPECT_NO_THROW(function.addLabels(more)) << "A was added without its label";
  EXPECT_EQ(more[0].get(), function.lookupLabel("A"));
  EXPECT_THROW(function.addLabels(more), LabelAlreadyExistsException);
  // Emptying the map and registering from the function's own list points each label back at the
  // statements in the function.
  function.labelMap.clear();
  function.addLabels(function.statements);
  EXPECT_EQ(function.statements[0].get(), function.lookupLabel("A"));

  auto replacement = skip({});
  NodeStatement *newC = replacement.get();
  // Label C moves to the unlabeled replacement through the map, while the new statement's own
  // label list stays empty, so body shows "-".
  EXPECT_TRUE(function.replaceStatement(c, std::move(replacement)));
  EXPECT_EQ(newC, function.lookupLabel("C")) << "the new statement takes the old one's labels";
  EXPECT_EQ("A B - E ", body(function));
  // c is no longer in the list, so replacing it returns false.
  EXPECT_FALSE(function.replaceStatement(c, skip({})));

  StatementList list;
  list.push_back(skip({"X"}));
  list.push_back(skip({"A"}));
  NodeStatement *x = list[0].get();
  // Index form: statement 1 (B) is replaced by the two-element list. B's label is dropped, and the
  // list's A overwrites the existing A entry.
  EXPECT_TRUE(function.replaceStatement(1, std::move(list)));
  EXPECT_EQ("A X A - E ", body(function));
  EXPECT_EQ(x, function.lookupLabel("X"));
  EXPECT_EQ(function.statements[2].get(), function.lookupLabel("A")) << "list labels overwrite";
  EXPECT_EQ(nullptr, function.findLabel("B")) << "the replaced statement's label goes with it";
  // An index past the end returns false rather than throwing.
  EXPECT_FALSE(function.replaceStatement(9, StatementList()));
}

TEST(NodeMapper, CollectsPointersPerNode) {
  // The two constructor numbers come back unchanged. get on an unseen node is empty, and pointers
  // build up per node in the order they were added.
  NodeMapper mapper(3, 7);
  NodeFunction first(nullptr, "first", 0);
  NodeFunction second(nullptr, "second", 0);
  int a = 0, b = 0;
  EXPECT_TRUE(mapper.get(&first).empty());
  mapper.add(&first, &a);
  mapper.add(&first, &b);
  mapper.add(&second, &b);
  EXPECT_EQ(std::vector<void *>({&a, &b}), mapper.get(&first));
  EXPECT_EQ(std::vector<void *>({&b}), mapper.get(&second));
  EXPECT_EQ(3u, mapper.getFirst());
  EXPECT_EQ(7u, mapper.getSecond());
}

} // namespace
