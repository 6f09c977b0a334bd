#ifndef VORN_TESTS_TRANSFORM_PROGRAMFIXTURE_H
#define VORN_TESTS_TRANSFORM_PROGRAMFIXTURE_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "ir/InternalSymbolTable.h"

namespace TransformTest {

typedef Internal::InternalSymbolTable IST;

// Builds small internal programs by hand. Every appended statement becomes
// the successor of the one before (as the builder does); jump targets are set
// afterwards with `targets`.
class ProgramFixture {
public:
  ProgramFixture();
  ~ProgramFixture();

  IST::Symbol *global(const std::string &name);
  IST::ASTFunction *function(const std::string &name, int formalCount = 0, int returnCount = 0);
  IST::Symbol *variable(IST::ASTFunction *function, const std::string &name, IST::SymbolKind kind = IST::LOCAL);
  // A parse statement carrying the labels; owned by the fixture.
  NodeStatement *source(std::initializer_list<std::string> labels = {});

  static IST::ExprPtr var(IST::Symbol *symbol, bool primed = false);
  static IST::ExprPtr nondet();
  static IST::ExprPtr t() { return IST::constTrue(); }
  static IST::ExprPtr f() { return IST::constFalse(); }

  IST::ASTBase *skip(IST::ASTFunction *function, NodeStatement *stmt = nullptr);
  IST::ASTBase *assign(IST::ASTFunction *function, IST::Symbol *target, IST::ExprPtr value,
                       NodeStatement *stmt = nullptr);
  IST::ASTAssign *assignAll(IST::ASTFunction *function, std::vector<IST::ASTAssign::Assignment> pairs,
                            IST::ExprPtr constrain = IST::constTrue(), NodeStatement *stmt = nullptr);
  IST::ASTBase *assume(IST::ASTFunction *function, IST::ExprPtr condition, NodeStatement *stmt = nullptr);
  IST::ASTBase *assertion(IST::ASTFunction *function, IST::ExprPtr condition, NodeStatement *stmt = nullptr);
  IST::ASTGoto *jump(IST::ASTFunction *function, IST::ExprPtr guard = nullptr, NodeStatement *stmt = nullptr);
  IST::ASTBase *ret(IST::ASTFunction *function, IST::ExprList values = {}, NodeStatement *stmt = nullptr);
  IST::ASTCall *call(IST::ASTFunction *function, IST::ASTFunction *callee, IST::ExprList arguments = {},
                     std::vector<IST::Symbol *> returnTargets = {}, NodeStatement *stmt = nullptr);
  IST::ASTThreadStart *threadStart(IST::ASTFunction *function, IST::ASTFunction *started, IST::ASTBase *target,
                                   NodeStatement *stmt = nullptr);
  IST::ASTBase *threadEnd(IST::ASTFunction *function);
  IST::ASTBase *atomicBegin(IST::ASTFunction *function);
  IST::ASTBase *atomicEnd(IST::ASTFunction *function);
  static void targets(IST::ASTGoto *jump, std::initializer_list<IST::ASTBase *> targets);

  std::shared_ptr<IST> program;

private:
  IST::ASTBase *append(IST::ASTFunction *function, IST::ASTBase *statement);

  std::vector<std::unique_ptr<NodeFunction>> parseFunctions;
  std::vector<std::unique_ptr<NodeStatement>> parseStatements;
};

// One line per statement: "<position> <KIND>[ details][ -> next | [targets]]",
// where statements are named by their list positions ("?" outside the list,
// "-" for none).
std::string describe(const IST::ASTFunction &function);
std::string print(const IST::ExprPtr &expression);

} // namespace TransformTest

#endif
