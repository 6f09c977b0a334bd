// Graphviz writers: the statement graph, the dominator tree, the block graph
// and the loop variable graphs, written to files and compared line by line.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/BlockDottyVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/DomDottyVisitor.h"
#include "analysis/LoopVariableDependenceDottyWriter.h"
#include "analysis/LoopVariableSetDependenceDottyWriter.h"
#include "analysis/NamedProgram.h"
#include "analysis/StmtDottyVisitor.h"

namespace {

using namespace WriterTest;

// The opening lines shared by every writer's output; each expected text starts with them.
const std::string header = "digraph G {\ncolor=black;orientation=portrait;size=\"7.5,10\";fontsize=20;\n";

// Output goes under the test framework's temporary directory with a fixed prefix, one file per
// name.
std::string tempFile(const std::string &name) { return ::testing::TempDir() + "/vorn_dotty_" + name; }

// Writes the statement graph and reads the whole file back; with pdf false the file holds Graphviz
// text.
std::string statementGraph(IST &program, const std::string &name = "stmt.dot") {
  const std::string file = tempFile(name);
  Internal::StmtDottyVisitor writer(program, file, /*pdf=*/false);
  writer.writeDotty();
  return readFile(file);
}

// The label text of the node line of `id` in a Graphviz text.
std::string labelOf(const std::string &text, const std::string &id) {
  // Prefixing a newline anchors the match to the start of a node line, so an id that ends another
  // id is not found by mistake.
  const std::string head = "\n" + id + " [shape=Mrecord,fontsize=22,label=\"";
  const std::size_t start = text.find(head);
  // A missing node gives a marker text instead of an out-of-range substring, so the failure
  // message names the id.
  if (start == std::string::npos)
    return "<no node " + id + ">";
  const std::size_t begin = start + head.size();
  // The label ends at the first quote after its start.
  return text.substr(begin, text.find("\"", begin) - begin);
}

// The whole node line of `id`.
std::string nodeLine(const std::string &text, const std::string &id) {
  // The " [" after the id matches the node's declaration line, not its edge lines, which have " ->
  // " there.
  const std::size_t start = text.find("\n" + id + " [");
  if (start == std::string::npos)
    return "<no node " + id + ">";
  // Returns the line without its newline.
  return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

TEST(StmtDottyVisitorTest, AssignmentAndReturn) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::Symbol *x = HB::local(main, "x");
  HB::assign(main, {{x, IST::constTrue()}});
  HB::ret(main);
  // Each function gets its own cluster; nodes are named function_index, labels read "#index:
  // text", and the return has no outgoing edge.
  EXPECT_EQ(statementGraph(p.program()), header + "subgraph \"cluster_main\" {\n"
                                                  "label=\"main\";\n"
                                                  "main_0 [shape=Mrecord,fontsize=22,label=\"#0: x = T\"];\n"
                                                  "main_0 -> main_1;\n"
                                                  "main_1 [shape=Mrecord,fontsize=22,label=\"#1: return \"];\n"
                                                  "}\n"
                                                  "}\n");
}

TEST(StmtDottyVisitorTest, NoFunctionsGivesTheFrameOnly) {
  NamedProgram p;
  // With no functions the output is only the shared opening and its closing brace.
  EXPECT_EQ(statementGraph(p.program()), header + "}\n");
}

TEST(StmtDottyVisitorTest, LabelTexts) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  // f takes two arguments and returns one value.
  IST::ASTFunction *f = p.function("f", 2, 1);
  IST::Symbol *a = HB::local(main, "a");
  IST::Symbol *b = HB::local(main, "b");
  IST::Symbol *c = HB::local(main, "c");
  IST::Symbol *x = HB::local(main, "x");
  IST::Symbol *y = HB::local(main, "y");
  auto var = [](IST::Symbol *s) { return HB::var(s); };
  auto andAB = std::make_shared<IST::ExprAnd>(IST::ExprList{var(a), var(b)});
  auto constrain = std::make_shared<IST::ExprEq>(HB::var(x, /*primed=*/true), var(y));
  // Two pairs and a constrain: the label puts each pair on its own line and shows the primed x as
  // 'x.
  HB::assign(main, {{x, andAB}, {y, std::make_shared<IST::ExprNondet>()}}, constrain); // 0
  // The null target shows as "_" in the label.
  p.call(main, f, {var(x), IST::constTrue()}, {a, nullptr});                           // 1
  p.call(main, f);                                                                     // 2
  // The jump's targets are set once statements 5 and 6 exist.
  IST::ASTGoto *jump = HB::jump(main, var(c));                                         // 3
  auto implies = std::make_shared<IST::ExprImplies>(var(a), var(b));
  HB::assertion(main, std::make_shared<IST::ExprOr>(IST::ExprList{implies, var(c)}));          // 4
  // A labelled statement shows its labels, each followed by a colon, on a line before its text.
  p.labelled(HB::skip(main), {"done"});                                                        // 5
  p.labelled(HB::dead(main, {a, b}), {"L1", "loop"});                                          // 6
  IST::ASTAssume *enforced = HB::assume(main, std::make_shared<IST::ExprNeq>(var(x), var(y))); // 7
  // Marked as made from an enforce, which the test expects to turn its font blue.
  enforced->fromEnforce = true;
  IST::ASTAssign *marked = HB::assign(main, {{x, std::make_shared<IST::ExprNot>(var(y))}}); // 8
  marked->constrainValid = true;
  auto choose = std::make_shared<IST::ExprSchoose>(var(a), IST::constFalse());
  // A return can list several values; the label joins them with commas.
  HB::ret(main, {choose, var(a)}); // 9
  // The first target is statement 6, whose first label is L1; the expected goto label names only
  // L1.
  jump->targets = {main->statements[6], main->statements[5]};
  HB::ret(f, {IST::constTrue()});

  const std::string text = statementGraph(p.program());
  struct Case {
    const char *id;
    const char *label;
  } cases[] = {
      {"main_0", "#0: x = (a & b)\\ny = *\\n constrain ('x = y)"},
      {"main_1", "#1: a,_ = f(x,T)"},
      {"main_2", "#2: f()"},
      {"main_3", "#3: on c goto L1"},
      {"main_4", "#4: assert ((a \\=\\> b) \\| c)"},
      {"main_5", "#5: done:\\nskip"},
      {"main_6", "#6: L1: loop:\\ndead a,b"},
      {"main_7", "#7: assume (x != y)"},
      {"main_8", "#8: x = !y"},
      {"main_9", "#9: return schoose [a,F],a"},
  };
  // Labels come back with Graphviz escapes intact, so characters such as = > | { } show with a
  // leading backslash.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(labelOf(text, c.id), c.label);
  }
  // Blue font exactly for the assertion, the enforce-made assumption and
  // the marked assignment.
  for (int i = 0; i <= 9; ++i) {
    const std::string id = "main_" + std::to_string(i);
    SCOPED_TRACE(id);
    const bool blue = i == 4 || i == 7 || i == 8;
    EXPECT_EQ(nodeLine(text, id).find("\",fontcolor=blue];") != std::string::npos, blue);
  }
}

TEST(StmtDottyVisitorTest, GotoEdgesAndClustersPerFunction) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::ASTFunction *other = p.function("other");
  IST::Symbol *c = HB::local(main, "c");
  IST::ASTGoto *guarded = HB::jump(main, HB::var(c)); // 0
  IST::ASTGoto *plain = HB::jump(main);               // 1
  IST::ASTGoto *single = HB::jump(main);              // 2
  HB::skip(main);                                     // 3
  HB::ret(main);                                      // 4
  // The guarded goto gets edges labelled T and F, in target order.
  guarded->targets = {main->statements[3], main->statements[4]};
  // An unguarded goto with two targets labels its edges by index, 0 and 1.
  plain->targets = {main->statements[3], main->statements[4]};
  // An unguarded goto with a single target still labels its edge 0.
  single->targets = {main->statements[4]};
  HB::ret(other);

  const std::string text = statementGraph(p.program());
  // Each expected edge text includes the start of the next node line, so it also checks that the
  // edges come right after their node.
  for (const char *edge : {"main_0 -> main_3 [label=\"T\"];\nmain_0 -> main_4 [label=\"F\"];\nmain_1 ",
                           "main_1 -> main_3 [label=\"0\"];\nmain_1 -> main_4 [label=\"1\"];\nmain_2 ",
                           "main_2 -> main_4 [label=\"0\"];\nmain_3 ", "main_3 -> main_4;\n",
                           "subgraph \"cluster_other\" {\nlabel=\"other\";\nother_0 "}) {
    SCOPED_TRACE(edge);
    EXPECT_NE(text.find(edge), std::string::npos) << text;
  }
  // The return at 4 must have no outgoing edge.
  EXPECT_EQ(text.find("main_4 ->"), std::string::npos) << "a return has no successor";
}

TEST(StmtDottyVisitorTest, NamesDotWouldMisreadAreQuotedOrEscaped) {
  NamedProgram p;
  IST::ASTFunction *node = p.function("node");
  IST::ASTFunction *dollar = p.function("$f");
  // A symbol name full of record-special characters, to check the escaping in labels.
  IST::Symbol *brace = HB::local(node, "{x>0}");
  HB::assign(node, {{brace, IST::constTrue()}});
  HB::ret(node);
  HB::ret(dollar);
  const std::string text = statementGraph(p.program());
  // node_0 needs no quotes, while the label escapes the braces and the >.
  EXPECT_NE(text.find("\nnode_0 [shape=Mrecord,fontsize=22,label=\"#0: \\{x\\>0\\} = T\"];\nnode_0 -> node_1;\n"),
            std::string::npos)
      << text;
  // An id that starts with $ is quoted, and the cluster name keeps the $ inside its quotes.
  EXPECT_NE(text.find("subgraph \"cluster_$f\" {\nlabel=\"$f\";\n\"$f_0\" [shape"), std::string::npos) << text;
}

TEST(BlockDottyVisitorTest, BlocksEdgesAndColours) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  IST::ASTFunction *dollar = p.function("$m");
  HB::skip(main);
  HB::ret(main);
  // A statement with assertionLiveIn false is drawn in square brackets, as "[return ]" shows.
  main->statements[1]->assertionLiveIn = false;
  HB::ret(dollar);
  // With assertionUse false the cluster gets no blue font colour; main keeps its default and is
  // drawn blue.
  dollar->assertionUse = false;
  Internal::BlockBuilderVisitor builder;
  builder.build(p.program());

  const std::string file = tempFile("block.dot");
  {
    Internal::BlockDottyVisitor writer(p.program(), file, /*control=*/true, /*pdf=*/false);
    writer.writeDotty();
  }
  // Block ids add the function's index and the block number; the $ becomes _ in ids but stays in
  // the label, and the entry and exit blocks have empty labels.
  EXPECT_EQ(readFile(file), header + "subgraph \"cluster_main_0\" {\n"
                                     "fontcolor=blue;\n"
                                     "label=\"main\";\n"
                                     "main_0_0 [shape=Mrecord,fontsize=22,label=\"#0: \"];\n"
                                     "main_0_0 -> main_0_2;\n"
                                     "main_0_1 [shape=Mrecord,fontsize=22,label=\"#1: \"];\n"
                                     "main_0_2 [shape=Mrecord,fontsize=22,label=\"#2: skip\"];\n"
                                     "main_0_2 -> main_0_3;\n"
                                     "main_0_3 [shape=Mrecord,fontsize=22,label=\"#3: [return ]\"];\n"
                                     "main_0_3 -> main_0_1;\n"
                                     "}\n"
                                     "subgraph \"cluster_$m_1\" {\n"
                                     "label=\"$m\";\n"
                                     "_m_1_0 [shape=Mrecord,fontsize=22,label=\"#0: \"];\n"
                                     "_m_1_0 -> _m_1_2;\n"
                                     "_m_1_1 [shape=Mrecord,fontsize=22,label=\"#1: \"];\n"
                                     "_m_1_2 [shape=Mrecord,fontsize=22,label=\"#2: return \"];\n"
                                     "_m_1_2 -> _m_1_1;\n"
                                     "}\n"
                                     "}\n");
}

TEST(DomDottyVisitorTest, BlocksWithoutSsaHaveNoEdgesAndStayGraphvizText) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  p.labelled(HB::skip(main), {"L1", "x"});
  HB::ret(main);
  Internal::BlockBuilderVisitor builder;
  builder.build(p.program());

  // The .pdf name is only a file name; the test reads Graphviz text from it.
  const std::string file = tempFile("dom.pdf");
  {
    Internal::DomDottyVisitor writer(p.program(), file);
    writer.writeDotty();
  }
  // One node per block and no edges; the labelled skip shows both labels before its text.
  EXPECT_EQ(readFile(file), header + "subgraph \"cluster_main\" {\n"
                                     "label=\"main\";\n"
                                     "main_0 [shape=Mrecord,fontsize=22,label=\"\"];\n"
                                     "main_1 [shape=Mrecord,fontsize=22,label=\"\"];\n"
                                     "main_2 [shape=Mrecord,fontsize=22,label=\"L1: x:\\nskip\"];\n"
                                     "main_3 [shape=Mrecord,fontsize=22,label=\"return \"];\n"
                                     "}\n"
                                     "}\n");
}

// With no loops recorded, each function still gets an empty, labelled cluster in both files.
TEST(LoopVariableWritersTest, FunctionsWithoutBoundsGiveEmptyClusters) {
  NamedProgram p;
  HB::ret(p.function("main"));
  HB::ret(p.function("f"));
  Internal::BlockBuilderVisitor builder;
  builder.build(p.program());

  const std::string treeFile = tempFile("vartree.pdf");
  const std::string setFile = tempFile("varset.pdf");
  {
    Internal::LoopVariableDependenceDottyWriter tree(p.program(), treeFile);
    tree.write();
    Internal::LoopVariableSetDependenceDottyWriter sets(p.program(), setFile);
    sets.write();
  }
  // These two writers put "rankdir = BT" right after the first line, before the rest of the shared
  // opening.
  const std::string frame = "digraph G {\nrankdir = BT\n" + header.substr(std::string("digraph G {\n").size());
  EXPECT_EQ(readFile(treeFile), frame + "subgraph \"cluster__vardep_main\" {\n"
                                        "label=\"main - variable dependencies\";\n"
                                        "}\n"
                                        "subgraph \"cluster__vardep_f\" {\n"
                                        "label=\"f - variable dependencies\";\n"
                                        "}\n"
                                        "}\n");
  EXPECT_EQ(readFile(setFile), frame + "subgraph \"cluster__varset_main\" {\n"
                                       "label=\"main - variable set dependencies\";\n"
                                       "}\n"
                                       "subgraph \"cluster__varset_f\" {\n"
                                       "label=\"f - variable set dependencies\";\n"
                                       "}\n"
                                       "}\n");
}

// Dot::id quotes names that Graphviz would misread (keywords in any case, a leading $ or digit,
// special characters) and escapes inner quotes; recordText backslash-escapes characters that are
// special in record labels.
TEST(DotTextTest, IdsAndEscapes) {
  struct Case {
    const char *name;
    const char *id;
    const char *record;
  } cases[] = {
      {"main_0", "main_0", "main_0"},
      {"node", "\"node\"", "node"},
      {"Graph", "\"Graph\"", "Graph"},
      {"$g", "\"$g\"", "$g"},
      {"0x", "\"0x\"", "0x"},
      {"{a|b}", "\"{a|b}\"", "\\{a\\|b\\}"},
      {"{\"<}", "\"{\\\"<}\"", "\\{\\\"\\<\\}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Internal::Dot::id(c.name), c.id);
    EXPECT_EQ(Internal::Dot::recordText(c.name), c.record);
  }
}

TEST(LoopVariableWritersTest, RecordedLoopVariablesAndSets) {
  NamedProgram p;
  IST::ASTFunction *main = p.function("main");
  // The cast lets the test call newVersion and getUniqueNumber on the simple symbols.
  auto *x = static_cast<IST::SimpleSymbol *>(HB::local(main, "x"));
  auto *y = static_cast<IST::SimpleSymbol *>(HB::local(main, "y"));
  HB::skip(main);
  HB::ret(main);
  Internal::BlockBuilderVisitor builder;
  builder.build(p.program());
  Internal::ControlFlowGraph *graph = main->controlFlowGraph;
  // One loop headed at block 2, sized to the block count, is added by hand to the function's
  // bounds.
  auto *loop = new Internal::Bounds::Loop(main, graph->blocks[2], graph->blocks.size());
  graph->bounds.loopList.push_back(loop);

  auto *x1 = new Internal::Bounds::VariableNode;
  // Version 1 of x is drawn with the id main_x_1 and the label x_1.
  x1->version = x->newVersion(1);
  // An unconstrained variable node is drawn in orangered.
  x1->unconstrained = true;
  auto *y2 = new Internal::Bounds::VariableNode;
  y2->version = y->newVersion(2);
  // Edge kind 1 draws green, kind 2 blue and kind 3 with no colour, as the expected lines show; y2
  // also has an edge to itself.
  y2->edges = {{1, x1}, {2, y2}, {3, x1}};
  loop->variables = {x1, y2};

  // The bitsets are sized to the program's symbol count and indexed by each symbol's unique
  // number.
  const std::size_t width = p.program().symbols.size();
  auto makeSet = [&](int serial, std::vector<int> defined, std::vector<int> used, bool unconstrained) {
    auto *set = new Internal::Bounds::VariableSet;
    set->serial = serial;
    set->definedVariables.resize(width);
    set->usedVariables.resize(width);
    for (int i : defined)
      set->definedVariables.set(i);
    for (int i : used)
      set->usedVariables.set(i);
    set->unconstrained = unconstrained;
    loop->variableSets.push_back(set);
    return set;
  };
  const int xn = x->getUniqueNumber();
  const int yn = y->getUniqueNumber();
  Internal::Bounds::VariableSet *both = makeSet(0, {xn}, {xn, yn}, false);
  Internal::Bounds::VariableSet *free = makeSet(1, {yn}, {}, true);
  makeSet(2, {}, {yn}, false);
  makeSet(3, {xn}, {}, false);
  // This dependency is the one edge in the set graph, main_0 -> main_1.
  both->dependencies.insert(free);

  const std::string treeFile = tempFile("vartree_loop.dot");
  const std::string setFile = tempFile("varset_loop.dot");
  {
    Internal::LoopVariableDependenceDottyWriter tree(p.program(), treeFile);
    tree.write();
    Internal::LoopVariableSetDependenceDottyWriter sets(p.program(), setFile);
    sets.write();
  }
  const std::string frame = "digraph G {\nrankdir = BT\n" + header.substr(std::string("digraph G {\n").size());
  EXPECT_EQ(readFile(treeFile), frame + "subgraph \"cluster__vardep_main\" {\n"
                                        "label=\"main - variable dependencies\";\n"
                                        "main_x_1 [shape=Mrecord,fontsize=22,color=orangered,label=\"x_1\"];\n"
                                        "main_y_2 [shape=Mrecord,fontsize=22,label=\"y_2\"];\n"
                                        "main_y_2 -> main_x_1 [color=green];\n"
                                        "main_y_2 -> main_y_2 [color=blue];\n"
                                        "main_y_2 -> main_x_1;\n"
                                        "}\n"
                                        "}\n");
  EXPECT_EQ(readFile(setFile), frame + "subgraph \"cluster__varset_main\" {\n"
                                       "label=\"main - variable set dependencies\";\n"
                                       "main_0 [shape=Mrecord,fontsize=22,label=\"2^1=2: \\{x\\}=f(x,y)\"];\n"
                                       "main_0 -> main_1;\n"
                                       "main_1 [shape=Mrecord,fontsize=22,label=\"2^1=1: \\{y\\}=f(*)\"];\n"
                                       "main_2 [shape=Mrecord,fontsize=22,label=\"2^0=1: \\}=f(y)\"];\n"
                                       "main_3 [shape=Mrecord,fontsize=22,label=\"2^0=1: \\{x)\"];\n"
                                       "}\n"
                                       "}\n");
}

} // namespace
