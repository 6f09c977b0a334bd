/*
 * Builds a small symbol table by hand (three globals, and a function `f` with two formals and one
 * local) and checks how the table numbers symbols, looks them up, versions them for SSA, links
 * statements and prints itself. `SmallProgram` keeps the parse objects and the internal table side
 * by side, so the symbols' pointers into the parse program stay valid for the whole test.
 */
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "frontend/NodeFunction.h"
#include "frontend/ParseProgram.h"
#include "frontend/ParseVariable.h"
#include "ir/InternalSymbolTable.h"

namespace {

typedef Internal::InternalSymbolTable IST;

// A hand-made table: globals g0 g1 g2, function f with formals a b and local l.
struct SmallProgram {
  // The table is given the parse program's address; `parse` is declared before `table`, so it is
  // constructed first and destroyed last.
  SmallProgram() : table(&parse) {
    for (const char *name : {"g0", "g1", "g2"}) {
      auto variable = std::make_unique<ParseVariable>(name, ParseVariable::GLOBAL);
      ParseVariable *raw = variable.get();
      parse.globals.addVariable(std::move(variable));
      // `raw` is taken before the move, so the symbol points at the variable now owned by
      // `parse.globals`.
      table.globals.addSymbol(new IST::SimpleSymbol(raw, "", &table.globals, IST::GLOBAL));
    }
    auto parseFunction = std::make_unique<NodeFunction>(&parse, "f", 0);
    for (const char *name : {"a", "b"})
      parseFunction->addParameter(std::make_unique<ParseVariable>(name, ParseVariable::FORMAL));
    parseFunction->addVariable(std::make_unique<ParseVariable>("l", ParseVariable::LOCAL));
    NodeFunction *raw = parse.addFunction(std::move(parseFunction));
    // The function is registered twice: in the ordered list and in the map keyed by its parse
    // node.
    function = new IST::ASTFunction(&table, raw);
    table.functions.push_back(function);
    table.functionMap[raw] = function;
    // `raw->variables` yields a, b, then l, so the formals come first; the printed order and the
    // test's indices both rely on this.
    for (ParseVariable *variable : raw->variables)
      function->addSymbol(new IST::SimpleSymbol(variable, "", function,
                                                variable->kind == ParseVariable::FORMAL ? IST::FORMAL : IST::LOCAL));
    // Setting `enforce` here is what makes `f`'s printed line end in `enforce=T`, which the
    // globals line lacks.
    function->enforce = IST::constTrue();
  }
  ParseProgram parse;
  IST table;
  IST::ASTFunction *function;
};

TEST(SymbolTableTest, NumbersAndIndices) {
  SmallProgram program;
  IST::ASTFunction &f = *program.function;
  EXPECT_EQ(f.formalCount, 2);
  EXPECT_EQ(f.returnCount, 0);
  ASSERT_EQ(f.symbols.size(), 3u);
  // Function symbols are indexed after the three globals: a=3, b=4, l=5.
  EXPECT_EQ(f.symbols[0]->getVariableIndex(), 3);
  EXPECT_EQ(f.symbols[2]->getVariableIndex(), 5);
  EXPECT_EQ(program.table.globals.symbols[2]->getVariableIndex(), 2);
  for (size_t i = 0; i < program.table.symbols.size(); ++i)
    EXPECT_EQ(program.table.symbols[i]->getUniqueNumber(), static_cast<int>(i));
  // Six variables: the three globals plus the function's own three.
  EXPECT_EQ(f.getVariables().size(), 6u);
  EXPECT_EQ(f.findSymbol("l"), f.symbols[2]);
  // A function's lookup covers only its own symbols, not the globals.
  EXPECT_EQ(f.findSymbol("g0"), nullptr);
  EXPECT_EQ(f.findSymbol("nope"), nullptr);
  EXPECT_EQ(program.table.findFunction("f"), &f);
  // The globals print as a function named "globals", but `findFunction` does not return them.
  EXPECT_EQ(program.table.findFunction("globals"), nullptr);
}

TEST(SymbolTableTest, SsaVersions) {
  SmallProgram program;
  IST::Symbol *l = program.function->symbols[2];
  // The first version is named after the symbol and suffixed with its number. It shares the
  // symbol's variable index and gets SSA index 0.
  IST::SSASymbol *v3 = l->newVersion(3);
  EXPECT_EQ(v3->getName(), "l_3");
  EXPECT_EQ(v3->getVariableIndex(), l->getVariableIndex());
  EXPECT_EQ(v3->getSymbol(), l);
  EXPECT_EQ(v3->index, 0);
  EXPECT_EQ(program.table.ssaSymbols.size(), 1u);
  EXPECT_EQ(l->getVersions().size(), 1u);
  static_cast<IST::SimpleSymbol *>(l)->clearVersions();
  program.table.ssaSymbols.clear();
  EXPECT_TRUE(l->getVersions().empty());
}

TEST(SymbolTableTest, AddStatementNumbersAndLinks) {
  SmallProgram program;
  IST::ASTFunction &f = *program.function;
  auto *jump = new IST::ASTGoto(&f, nullptr, nullptr);
  f.addStatement(jump, true, true);
  EXPECT_EQ(jump->number, 0);
  // With no label, the statement is not put into `statementMap`.
  EXPECT_TRUE(f.statementMap.empty());
  auto *skip = new IST::ASTSkip(&f, nullptr);
  f.addStatement(skip, true, true);
  // Adding a following statement does not fill a goto's targets.
  EXPECT_TRUE(jump->targets.empty());
  auto *ret = new IST::ASTReturn(&f, nullptr);
  f.addStatement(ret, true, true);
  EXPECT_EQ(skip->getNext(), ret);
  f.addStatement(new IST::ASTSkip(&f, nullptr), true, true);
  // A return is not linked to the statement added after it.
  EXPECT_EQ(ret->getNext(), nullptr);
  EXPECT_EQ(f.statements[3]->number, 3);
  f.clearControlFlow();
  EXPECT_EQ(f.controlFlowGraph, nullptr);
}

TEST(SymbolTableTest, PrintsTableAndFunctionSets) {
  SmallProgram program;
  std::ostringstream out;
  program.table.print(out);
  std::string text = out.str();
  // `rfind` from position 0 only matches at the start, so this checks the output begins with the
  // globals section.
  EXPECT_EQ(text.rfind("[GLOBAL SYMBOLS]\n[FUNCTION] name=globals, inRecursion=no, assertion: {use=yes, "
                       "lifeVarInit=no}\n[SYMBOLS]\n[SYMBOL] (label=g0, type=global, uniqueNumber=0, "
                       "localNumber=0)\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\n\n[FUNCTION] name=f, inRecursion=no, assertion: {use=yes, lifeVarInit=no}, enforce=T\n"
                      "[SYMBOLS]\n[SYMBOL] (label=a, type=formal, uniqueNumber=3, localNumber=0)\n"),
            std::string::npos)
      << text;

  IST::ASTFunction &f = *program.function;
  f.lifeVarInit = true;
  f.use.resize(3);
  f.use.set(0);
  f.use.set(2);
  f.def.resize(3);
  std::ostringstream sets;
  f.print(sets);
  // The `use` bits follow global indices: bits 0 and 2 print as {g0,g2}, with the set size in
  // parentheses. The unsized sets print (0).
  EXPECT_NE(sets.str().find("lifeVarInit=yes}, enforce=T, use={g0,g2}(3), def={}(3), ref={}(0), mod={}(0)\n"),
            std::string::npos)
      << sets.str();
}

} // namespace
