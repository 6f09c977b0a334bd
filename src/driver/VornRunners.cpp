// The engine pipelines. Each runner prepares the internal program with its
// fixed sequence of passes, calls the output writers at fixed points and
// builds its engine's representation; the steps shared by several runners
// live in the helpers below, so a runner reads as its list of steps.
// An engine that is not part of this build ends the run with a runtime error
// unless --pretend asks to stop before the engine anyway.

#include "driver/Vorn.h"
#include "support/StandardOutput.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/BlockBuilderVisitor.h"
#include "analysis/ControlFlowGraph.h"
#include "analysis/LiveVariableAnalysis.h"
#include "analysis/Loops.h"
#include "analysis/NaturalLoopsVisitor.h"
#include "analysis/RecursiveFunctionsVisitor.h"
#include "analysis/SSA.h"
#include "analysis/SetCycleInformation.h"
#include "analysis/StmtDottyVisitor.h"
#include "bdd/HybridASTBuilder.h"
#include "bdd/counter/CompactCounterModelChecker.h"
#include "bdd/counter/CounterModelChecker.h"
#include "bdd/SingleBddASTBuilder.h"
#include "bdd/explicit/HybridCartesianModelChecker.h"
#include "bdd/explicit/HybridModelChecker.h"
#include "bdd/explicit/SingleBddModelChecker.h"
#include "bdd/explicit/SplitModelChecker.h"
#include "bdd/explicit/ThreadModularModelChecker.h"
#include "support/ModelCheckingOptions.h"
#include "driver/VornOutput.h"
#include "transform/ConstantVariablePropagationVisitor.h"
#include "ir/InternalSymbolTable.h"
#include "sat/FormulaFactory.h"
#include "sat/SatASTBuilder.h"
#include "sat/concurrent/CartesianPartialOrderReduction.h"
#include "sat/concurrent/ConcurrentSatModelChecker.h"
#include "sat/sequential/BoundedModelChecker.h"
#include "sat/sequential/InductiveModelChecker.h"
#include "sat/sequential/SummarizingModelChecker.h"
#include "transform/ConstraintVisitor.h"
#include "transform/EnumerateStatements.h"
#include "transform/MarkLabelVisitor.h"
#include "transform/OptimizeConditionVisitor.h"
#include "transform/OptimizeControlFlowVisitor2.h"

typedef Internal::InternalSymbolTable IST;

namespace {

enum class OptimizeForm { SAT, BDD };

void optimizeStep(IST &program, OptimizeForm form) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  if (options.optimize) {
    std::cout << "Optimizing program...\n" << flushForTerminal;
    {
      Internal::OptimizeControlFlowVisitor2 optimizer(&program);
      optimizer.optimize(/*rewriteReturns=*/true, options.label);
    }
    if (form == OptimizeForm::BDD) {
      Internal::OptimizeConditionVisitor conditions(&program);
      conditions.optimize();
    }
  } else {
    std::cout << "Renumbering statements...\n" << flushForTerminal;
    // Without the optimiser nothing else would mark the label, and the run
    // would answer for the assertions alone.
    if (!options.label.empty()) {
      Internal::MarkLabelVisitor marker(program);
      marker.markLabel(options.label);
    }
    Internal::EnumerateStatements enumerator;
    enumerator.enumerate(program);
  }
}

void recursionStep(IST &program) {
  Internal::RecursiveFunctionsVisitor recursion(program);
  recursion.run();
}

void cyclesStep(IST &program) {
  Internal::SetCycleInformation cycles(program);
  cycles.run();
}

void programWritersStep(Vorn &vorn, IST &program) {
  vorn.writeProgramDotty(&program);
  vorn.writeBebopProgram(&program);
}

void blocksStep(IST &program) {
  Internal::BlockBuilderVisitor builder;
  builder.build(program);
}

void livenessStep(IST &program) {
  std::cout << "Life variable analysis...\n" << flushForTerminal;
  Internal::LiveVariableAnalysis liveness(program);
  liveness.run();
}

// Loop restructuring, then SSA form and path balancing on the program's
// first function; its control flow is cleared afterwards so that the later
// block step sees the inserted skips. The bounded runner also shows the
// program in SSA form.
void balanceStep(IST &program, bool printProgram) {
  if (ModelCheckingOptions::instance().noRebalance)
    return;
  {
    Internal::NaturalLoopsVisitor naturalLoops(program);
    naturalLoops.run();
  }
  std::cout << "Building ssa-form...\n" << flushForTerminal;
  blocksStep(program);
  if (program.functions.empty())
    return;
  IST::ASTFunction *first = program.functions.front();
  first->ssa->build();
  if (printProgram)
    program.print(std::cout);
  std::cout << "Balancing paths...\n" << flushForTerminal;
  Internal::Loops loops(first->controlFlowGraph);
  loops.compute();
  loops.balancePaths();
  first->clearControlFlow();
}

// Call graph, Optimise, Recursion, Cycles, Program writers, Blocks, Liveness,
// Graph writers: the preparation of the BDD runners.
void prepareBdd(Vorn &vorn, IST &program) {
  vorn.writeCallGraph(&program);
  optimizeStep(program, OptimizeForm::BDD);
  recursionStep(program);
  cyclesStep(program);
  programWritersStep(vorn, program);
  blocksStep(program);
  livenessStep(program);
  vorn.writeAnalysisGraphs(&program);
}

// Where --pretend stops a BDD runner: the hybrid engines before the BDD
// program is built, the others after.
enum class PretendStop { BeforeBuilding, AfterBuilding };

// What tells the BDD runners apart besides their builder and engine.
struct BddRunShape {
  const char *buildingLine;
  PretendStop stop;
  bool applyConstraints = false; // the split-globals counter engine's extra step
};

// The shape every BDD runner shares: the preparation, the building line, the
// engine's BDD program built from `builderArguments`, then `check` on it.
template <typename Builder, typename Check, typename... Arguments>
void runBddEngine(Vorn &vorn, IST &program, const BddRunShape &shape, Check check, Arguments... builderArguments) {
  prepareBdd(vorn, program);
  if (shape.applyConstraints) {
    Internal::ConstraintVisitor constraints;
    constraints.apply(program);
  }
  const bool pretend = ModelCheckingOptions::instance().pretend;
  if (pretend && shape.stop == PretendStop::BeforeBuilding)
    return;
  std::cout << shape.buildingLine << flushForTerminal;
  Builder builder(builderArguments...);
  builder.build();
  if (pretend)
    return;
  check(builder);
}

// Checks with an engine built on the builder's table.
template <typename Checker, typename Builder> void checkTable(Builder &builder) {
  Checker checker(builder.getTable());
  checker.check();
}

// Preparation of the summarisation and concurrent SAT runners; answers the
// formula factory the SAT-side program and the engine share.
std::shared_ptr<Sat::FormulaFactory> prepareSat(Vorn &vorn, IST &program) {
  vorn.writeCallGraph(&program);
  optimizeStep(program, OptimizeForm::SAT);
  recursionStep(program);
  cyclesStep(program);
  programWritersStep(vorn, program);
  auto factory = std::make_shared<Sat::FormulaFactory>();
  blocksStep(program);
  livenessStep(program);
  vorn.writeAnalysisGraphs(&program);
  return factory;
}

// Preparation of the inductive and bounded runners: recursion analysis
// before the optimisation, path balancing after it.
std::shared_ptr<Sat::FormulaFactory> prepareBalancedSat(Vorn &vorn, IST &program, bool printProgram) {
  vorn.writeCallGraph(&program);
  recursionStep(program);
  optimizeStep(program, OptimizeForm::SAT);
  balanceStep(program, printProgram);
  cyclesStep(program);
  programWritersStep(vorn, program);
  blocksStep(program);
  livenessStep(program);
  auto factory = std::make_shared<Sat::FormulaFactory>();
  vorn.writeAnalysisGraphs(&program);
  return factory;
}

// Writes the building line and builds the SAT-side program; the builder
// owns it and must outlive the engine.
std::unique_ptr<Sat::SatASTBuilder> satProgramStep(IST &program, const std::shared_ptr<Sat::FormulaFactory> &factory,
                                                   const char *buildingLine) {
  std::cout << buildingLine << flushForTerminal;
  auto builder = std::make_unique<Sat::SatASTBuilder>(&program, factory, /*ssaMode=*/false);
  builder->build();
  return builder;
}

} // namespace

void Vorn::runSummarizing(IST *program) {
  std::shared_ptr<Sat::FormulaFactory> factory = prepareSat(*this, *program);
  std::unique_ptr<Sat::SatASTBuilder> builder = satProgramStep(*program, factory, "Building sat-program...\n");
  if (ModelCheckingOptions::instance().pretend)
    return;
  Sat::Sequential::SummarizingModelChecker checker(builder->getTable());
  checker.check();
}

void Vorn::runConcurrentSat(IST *program) {
  std::shared_ptr<Sat::FormulaFactory> factory = prepareSat(*this, *program);
  std::unique_ptr<Sat::SatASTBuilder> builder = satProgramStep(*program, factory, "building sat-program...\n");
  if (ModelCheckingOptions::instance().pretend)
    return;
  std::cout << "running sat-modelchecker...\n" << flushForTerminal;
  if (ModelCheckingOptions::instance().porMode == ModelCheckingOptions::POR_CAR) {
    Sat::Concurrent::CartesianPartialOrderReduction checker(builder->getTable());
    checker.check();
  } else {
    Sat::Concurrent::ConcurrentSatModelChecker checker(builder->getTable());
    checker.check();
  }
}

void Vorn::runInductive(IST *program) {
  std::shared_ptr<Sat::FormulaFactory> factory = prepareBalancedSat(*this, *program, /*printProgram=*/false);
  std::unique_ptr<Sat::SatASTBuilder> builder = satProgramStep(*program, factory, "building sat-program...\n");
  if (ModelCheckingOptions::instance().pretend)
    return;
  Sat::Sequential::InductiveModelChecker checker(builder->getTable());
  checker.check();
}

void Vorn::runBounded(IST *program) {
  std::shared_ptr<Sat::FormulaFactory> factory = prepareBalancedSat(*this, *program, /*printProgram=*/true);
  std::unique_ptr<Sat::SatASTBuilder> builder = satProgramStep(*program, factory, "Building sat-program...\n");
  if (ModelCheckingOptions::instance().pretend)
    return;
  Sat::Sequential::BoundedModelChecker checker(builder->getTable());
  checker.check();
}

void Vorn::runThreadModular(IST *program) {
  runBddEngine<Bdd::SingleBddASTBuilder>(
      *this, *program, {"Building BDD-program...\n", PretendStop::AfterBuilding},
      [program](Bdd::SingleBddASTBuilder &builder) {
        Bdd::Concurrent::ThreadModularModelChecker checker(program, builder.variableManager.get(),
                                                           builder.transitionRelation, builder.errorStates);
        checker.check();
      },
      program, 1u);
}

void Vorn::runSingleBdd(IST *program) {
  unsigned threads = ModelCheckingOptions::instance().parallel;
  if (threads == 0)
    threads = 1;
  runBddEngine<Bdd::SingleBddASTBuilder>(
      *this, *program, {"building bdd-program...\n", PretendStop::AfterBuilding},
      [program, threads](Bdd::SingleBddASTBuilder &builder) {
        Bdd::Concurrent::SingleBddModelChecker checker(program, builder.variableManager.get(),
                                                       builder.transitionRelation, builder.errorStates, threads,
                                                       builder.threadSteps);
        checker.check();
      },
      program, threads);
}

void Vorn::runHybrid(IST *program) {
  runBddEngine<Bdd::HybridASTBuilder>(*this, *program, {"Building bdd-program...\n", PretendStop::BeforeBuilding},
                                      checkTable<Bdd::Concurrent::HybridModelChecker, Bdd::HybridASTBuilder>, program);
}

void Vorn::runHybridCartesian(IST *program) {
  runBddEngine<Bdd::HybridASTBuilder>(*this, *program, {"Building bdd-program...\n", PretendStop::BeforeBuilding},
                                      checkTable<Bdd::Concurrent::HybridCartesianModelChecker, Bdd::HybridASTBuilder>,
                                      program);
}

void Vorn::runSplitGlobalsCounter(IST *program) {
  using Builder = Bdd::Concurrent::SplitHybridASTBuilder;
  auto check =
      ModelCheckingOptions::instance().unboundedThreads
          ? checkTable<Bdd::Concurrent::CounterModelChecker<Bdd::Concurrent::CounterSplitGlobalsQueue2>, Builder>
          : checkTable<Bdd::Concurrent::CounterModelChecker<Bdd::Concurrent::SlotPartiallyMergingQueue>, Builder>;
  runBddEngine<Builder>(*this, *program,
                        {"Building BDD-program...\n", PretendStop::AfterBuilding, /*applyConstraints=*/true}, check,
                        program);
}

void Vorn::runSplitHybrid(IST *program) {
  runBddEngine<Bdd::Concurrent::SplitHybridASTBuilder>(
      *this, *program, {"building bdd-program...\n", PretendStop::AfterBuilding},
      checkTable<Bdd::Concurrent::SplitModelChecker, Bdd::Concurrent::SplitHybridASTBuilder>, program);
}

void Vorn::runCompactCounter(IST *program) {
  runBddEngine<Bdd::HybridASTBuilder>(*this, *program, {"Building bdd-program...\n", PretendStop::AfterBuilding},
                                      checkTable<Bdd::Concurrent::CompactCounterModelChecker, Bdd::HybridASTBuilder>,
                                      program);
}

// The two pipelines below are not reachable from the command line.

static void propagateConstantsStep(IST &program) {
  std::cout << "building ssa-form...\n" << flushForTerminal;
  blocksStep(program);
  for (IST::ASTFunction *function : program.functions)
    function->ssa->buildPostDominators();
  std::cout << "propagating constants...\n" << flushForTerminal;
  for (IST::ASTFunction *function : program.functions) {
    Internal::ConstantVariablePropagationVisitor propagation(function->controlFlowGraph);
    propagation.propagate();
  }
}

void Vorn::runConstantPropagation(IST *program) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  writeCallGraph(program);
  if (options.optimize) {
    std::cout << "optimizing program...\n" << flushForTerminal;
    Internal::OptimizeControlFlowVisitor2 optimizer(program);
    optimizer.optimize(/*rewriteReturns=*/false, options.label);
  }
  std::cout << "renumbering statements...\n" << flushForTerminal;
  {
    Internal::EnumerateStatements enumerator;
    enumerator.enumerate(*program);
  }
  writeProgramDotty(program);
  propagateConstantsStep(*program);
  writeAnalysisGraphs(program);
}

void Vorn::runConstantPropagationDump(IST *program) {
  const ModelCheckingOptions &options = ModelCheckingOptions::instance();
  optimizeStep(*program, OptimizeForm::BDD);
  if (options.count("call-graph")) {
    std::cout << "writing dotty file...\n" << flushForTerminal;
    Internal::StmtDottyVisitor writer(*program, options["call-graph"].as<std::string>(), /*pdf=*/false);
    writer.writeDotty();
    std::cout << "done.\n" << flushForTerminal;
  }
  propagateConstantsStep(*program);
  writeAnalysisGraphFiles(*program, /*buildBlocks=*/false, /*blockGraphPdf=*/false);
}
