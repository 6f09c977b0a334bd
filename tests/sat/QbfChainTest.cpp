// The QBF solver chain: the cache proxy, the statistics and error-ignoring
// wrappers, and the chain the factory builds from the options.

#include "sat/QbfTestSupport.h"

#include "support/ProblemStatistics.h"
#include "sat/QBFCache.h"
#include "sat/QBFSolverException.h"
#include "sat/QBFSolverFactory.h"
#include "sat/QBFSolverWrapperIgnoreError.h"
#include "sat/QBFSolverWrapperStatistics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

namespace {

using QbfTest::QbfTestBase;
using QbfTest::ScriptedSolver;

// Adds nothing to QbfTestBase; the tests use its scratch directory and fakeSolver.
class QbfChainTest : public QbfTestBase {};

using QbfTest::captureStdout;

TEST_F(QbfChainTest, CacheAnswersRepeatedInstances) {
  struct Case {
    const char *title;
    bool answer;
    bool quiet;
    const char *hitLine;
  };
  const std::vector<Case> cases = {
      {"true", true, false, "QBF instance is in cache: SAT\n"},
      {"false", false, false, "QBF instance is in cache: UNSAT\n"},
      {"quiet", true, true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    Sat::QBFCache cache;
    int calls = 0;
    // ScriptedSolver returns the given answer and counts its runs in calls; the proxy puts its
    // results into cache.
    Sat::QBFCache::CacheSolverProxy proxy(std::make_unique<ScriptedSolver>(c.answer, &calls), &cache);
    EXPECT_EQ(proxy.name(), "Scripted");
    const uint32_t hits = ProblemStatistics::instance->qbfCacheHits;
    const uint32_t misses = ProblemStatistics::instance->qbfCacheMisses;
    // Starting from the wrong answer makes an unassigned result fail.
    bool first = !c.answer;
    bool second = !c.answer;
    EXPECT_EQ(captureStdout([&] { first = proxy.solve(QbfTest::trueInstance(), c.quiet); }), "");
    // The first call misses and prints nothing. The repeat is answered from the cache, printing
    // SAT or UNSAT unless quiet, so the inner solver runs once.
    EXPECT_EQ(captureStdout([&] { second = proxy.solve(QbfTest::trueInstance(), c.quiet); }), c.hitLine);
    EXPECT_EQ(first, c.answer);
    EXPECT_EQ(second, c.answer);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ProblemStatistics::instance->qbfCacheHits, hits + 1);
    EXPECT_EQ(ProblemStatistics::instance->qbfCacheMisses, misses + 1);
    EXPECT_EQ(cache.size(), 1u);
  }
}

TEST_F(QbfChainTest, CacheKeysTellOrderApart) {
  Sat::QCnf base;
  const uint32_t a = base.newVar();
  const uint32_t b = base.newVar();
  Sat::QCnf literalOrder = base;
  Sat::QCnf prefixOrder = base;
  Sat::QCnf moreVariables = base;
  base.addClause({a, b});
  base.addExists(2);
  base.addForall(3);
  literalOrder.addClause({b, a});
  literalOrder.addExists(2);
  literalOrder.addForall(3);
  prefixOrder.addClause({a, b});
  prefixOrder.addForall(3);
  prefixOrder.addExists(2);
  moreVariables.newVar();
  moreVariables.addClause({a, b});
  moreVariables.addExists(2);
  // Four formulas over variables 2 and 3: the base, the clause with its literals swapped, the
  // prefix with its entries swapped, and one with an extra variable.
  moreVariables.addForall(3);

  Sat::QBFCache cache;
  cache.insert(base, true);
  EXPECT_EQ(cache.lookup(base), std::optional<bool>(true));
  // The key holds literal order within a clause and entry order in the prefix, so a reordered
  // formula with the same meaning misses.
  EXPECT_EQ(cache.lookup(literalOrder), std::nullopt);
  EXPECT_EQ(cache.lookup(prefixOrder), std::nullopt);
  // The variable count is no part of the key.
  EXPECT_EQ(cache.lookup(moreVariables), std::optional<bool>(true));
  // An equal key is never replaced.
  cache.insert(moreVariables, false);
  EXPECT_EQ(cache.lookup(base), std::optional<bool>(true));
  // The second insert kept the first answer and added no entry.
  EXPECT_EQ(cache.size(), 1u);

  std::ostringstream printed;
  cache.print(printed);
  std::ostringstream qdimacs;
  base.print(qdimacs);
  // print writes a header with the formula count, then the formula's QDIMACS text and an empty
  // line.
  EXPECT_EQ(printed.str(), "[QBF CACHE] (#formulas=1)\n" + qdimacs.str() + "\n");
}

TEST_F(QbfChainTest, CacheProxyWithoutCacheOnlyForwards) {
  int calls = 0;
  // With a null cache, the proxy forwards each call, prints no hit line and leaves both counters
  // alone.
  Sat::QBFCache::CacheSolverProxy proxy(std::make_unique<ScriptedSolver>(true, &calls), nullptr);
  const uint32_t hits = ProblemStatistics::instance->qbfCacheHits;
  const uint32_t misses = ProblemStatistics::instance->qbfCacheMisses;
  EXPECT_EQ(captureStdout([&] {
              proxy.solve(QbfTest::trueInstance(), /*quiet=*/false);
              proxy.solve(QbfTest::trueInstance(), /*quiet=*/false);
            }),
            "");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ProblemStatistics::instance->qbfCacheHits, hits);
  EXPECT_EQ(ProblemStatistics::instance->qbfCacheMisses, misses);
}

TEST_F(QbfChainTest, CacheStoresNothingForAFailedCall) {
  Sat::QBFCache cache;
  auto solver = std::make_unique<ScriptedSolver>(true);
  solver->failure = "boom";
  Sat::QBFCache::CacheSolverProxy proxy(std::move(solver), &cache);
  const uint32_t misses = ProblemStatistics::instance->qbfCacheMisses;
  EXPECT_THROW(proxy.solve(QbfTest::trueInstance(), /*quiet=*/false), std::runtime_error);
  EXPECT_EQ(cache.size(), 0u);
  // A call that throws counts as no miss and stores nothing, so the miss is counted only once the
  // inner solver has returned.
  EXPECT_EQ(ProblemStatistics::instance->qbfCacheMisses, misses);
}

TEST_F(QbfChainTest, StatisticsRowsGoToSatAndUnsatFiles) {
  const std::string prefix = "qbf_statistics";
  const std::string time = "[0-9]{2,}:[0-9]{2}:[0-9]{2}(\\.[0-9]{6})?";
  // Both wrappers share one prefix, so rows go to the sat or unsat file by answer and pile up
  // across wrappers and calls.
  Sat::QBFSolverWrapperStatistics yes(std::make_unique<ScriptedSolver>(true), prefix);
  Sat::QBFSolverWrapperStatistics no(std::make_unique<ScriptedSolver>(false), prefix);
  EXPECT_EQ(yes.name(), "Scripted");
  EXPECT_TRUE(yes.solve(QbfTest::sizedInstance(7, 4), /*quiet=*/false));
  EXPECT_TRUE(yes.solve(QbfTest::sizedInstance(3, 2), /*quiet=*/false));
  EXPECT_FALSE(no.solve(QbfTest::sizedInstance(9, 1), /*quiet=*/false));
  // One row per call, in call order: time, variable count and clause count.
  EXPECT_TRUE(
      std::regex_match(QbfTest::readFile("qbf_statistics_sat.csv"), std::regex(time + ",7,4\n" + time + ",3,2\n")))
      << QbfTest::readFile("qbf_statistics_sat.csv");
  EXPECT_TRUE(std::regex_match(QbfTest::readFile("qbf_statistics_unsat.csv"), std::regex(time + ",9,1\n")));

  // A failing call writes no row.
  auto failing = std::make_unique<ScriptedSolver>(true);
  failing->failure = "boom";
  Sat::QBFSolverWrapperStatistics broken(std::move(failing), prefix);
  EXPECT_THROW(broken.solve(QbfTest::trueInstance(), /*quiet=*/false), std::runtime_error);
  // Unchanged after the failing wrapper's call.
  EXPECT_TRUE(
      std::regex_match(QbfTest::readFile("qbf_statistics_sat.csv"), std::regex(time + ",7,4\n" + time + ",3,2\n")));
}

TEST_F(QbfChainTest, UnopenableStatisticsFileIsReported) {
  const std::string prefix = (scratch / "missing" / "qbf_statistics").string();
  Sat::QBFSolverWrapperStatistics wrapper(std::make_unique<ScriptedSolver>(true), prefix);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(wrapper.solve(QbfTest::trueInstance(), /*quiet=*/false));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // A file that cannot be opened does not stop the answer, and the error output names the file.
  EXPECT_NE(errors.find(prefix + "_sat.csv"), std::string::npos) << errors;
}

TEST_F(QbfChainTest, IgnoreErrorTurnsSolverFailuresIntoFalse) {
  auto mute = std::make_unique<ScriptedSolver>(true);
  mute->failure = "Scripted failed: unknown result";
  mute->failAsSolverException = true;
  Sat::QBFSolverWrapperIgnoreError ignoring(std::move(mute));
  bool answer = true;
  // Printed also when quiet.
  EXPECT_EQ(captureStdout([&] { answer = ignoring.solve(QbfTest::trueInstance(), /*quiet=*/true); }),
            "Scripted failed... ignored\n");
  // The solver exception became a false answer plus a note on standard output.
  EXPECT_FALSE(answer);

  // Other errors, such as those of the built-in solver, pass.
  auto broken = std::make_unique<ScriptedSolver>(true);
  broken->failure = "Unknown error from qelim library";
  Sat::QBFSolverWrapperIgnoreError passing(std::move(broken));
  // A failure not thrown as QBFSolverException reaches the caller unchanged.
  EXPECT_THROW(passing.solve(QbfTest::trueInstance(), /*quiet=*/false), std::runtime_error);
}

TEST_F(QbfChainTest, ChainIgnoresMuteSkizzoAndCachesTheFalseAnswer) {
  ModelCheckingOptions &options = ModelCheckingOptions::instance();
  options.skizzo = fakeSolver("fake", "exit 0");
  options.ignoreQbfError = true;
  options.qbfStatisticsFile = "qbf_statistics";
  Sat::QBFCache cache;
  // The layers around sKizzo leave its name as the chain's name.
  std::unique_ptr<Sat::QBFSolver> chain = Sat::buildQBFSolverChain(&cache);
  EXPECT_EQ(chain->name(), "sKizzo");
  const Sat::QCnf qcnf = QbfTest::trueInstance();
  bool answer = true;
  EXPECT_EQ(captureStdout([&] { answer = chain->solve(qcnf, /*quiet=*/false); }), "sKizzo failed... ignored\n");
  EXPECT_FALSE(answer);
  // The ignored failure turned into false, and the cache stored that false, so the second call is
  // a hit.
  EXPECT_EQ(captureStdout([&] { answer = chain->solve(qcnf, /*quiet=*/false); }), "QBF instance is in cache: UNSAT\n");
  EXPECT_FALSE(answer);
  // The failed call wrote no statistics row, the cache hit neither.
  EXPECT_FALSE(boost::filesystem::exists("qbf_statistics_sat.csv"));
  EXPECT_FALSE(boost::filesystem::exists("qbf_statistics_unsat.csv"));
}

TEST_F(QbfChainTest, ChainWithoutIgnoreErrorReportsTheFailure) {
  ModelCheckingOptions::instance().skizzo = fakeSolver("fake", "exit 0");
  std::unique_ptr<Sat::QBFSolver> chain = Sat::buildQBFSolverChain(nullptr);
  try {
    chain->solve(QbfTest::trueInstance(), /*quiet=*/false);
    FAIL() << "no exception";
  } catch (const Sat::QBFSolverException &e) {
    // Without ignoreQbfError, the exception reaches the caller with sKizzo's exact message.
    EXPECT_STREQ(e.what(), "sKizzo failed: unknown result");
  }
}

TEST_F(QbfChainTest, ChainPicksTheConfiguredSolver) {
  struct Case {
    ModelCheckingOptions::QBFSolver_t choice;
    bool skizzoVsQelim;
    const char *name;
  };
  const std::vector<Case> cases = {
      {ModelCheckingOptions::QBF_SKIZZO, false, "sKizzo"},
      {ModelCheckingOptions::QBF_SKIZZOORQELIM, false, "Skizzo or Qelim"},
      {ModelCheckingOptions::QBF_QELIM, false, "QELIM 3.0 (built-in)"},
      {ModelCheckingOptions::QBF_QUBE, false, "QuBE"},
      {ModelCheckingOptions::QBF_QELIM, true, "Skizzo vs. Qelim"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Options persist between iterations, so both fields are set on each pass.
    ModelCheckingOptions::instance().qbfSolver = c.choice;
    // skizzoVsQelim takes over: with it set, the QBF_QELIM choice still yields the benchmark.
    ModelCheckingOptions::instance().skizzoVsQelim = c.skizzoVsQelim;
    Sat::QBFCache cache;
    std::unique_ptr<Sat::QBFSolver> chain = Sat::buildQBFSolverChain(&cache);
    EXPECT_EQ(chain->name(), c.name);
    // Only the benchmark goes without the cache layer.
    EXPECT_EQ(dynamic_cast<Sat::QBFCache::CacheSolverProxy *>(chain.get()) == nullptr, c.skizzoVsQelim);
    EXPECT_TRUE(chain->solve(QbfTest::trueInstance(), /*quiet=*/true));
    // The chain's solve fills the given cache only where the proxy is present.
    EXPECT_EQ(cache.size(), c.skizzoVsQelim ? 0u : 1u);
  }

  // Cleared because the last case left it set.
  ModelCheckingOptions::instance().skizzoVsQelim = false;
  // A value the factory does not recognise makes it throw.
  ModelCheckingOptions::instance().qbfSolver = static_cast<ModelCheckingOptions::QBFSolver_t>(7);
  try {
    Sat::buildQBFSolverChain(nullptr);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "qbf solver not found.");
  }
}

// The process-wide chains are built once per process, so this runs in a
// fresh copy of the test program.
TEST_F(QbfChainTest, ProcessWideChainsShareOneCache) {
  // The threadsafe style re-executes the test program for the death test instead of forking, so
  // the child holds none of the parent's process-wide state. The old style is restored afterwards.
  const std::string previousStyle = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The process-wide built-in solver answers false and records that in the shared cache. The
  // configured chain then answers from that cache, and the copy echoes the captured hit line to
  // standard error, where the death test matches it. Exit code 0 comes only when every check held.
  EXPECT_EXIT(
      {
        ModelCheckingOptions::instance().qbfSolver = ModelCheckingOptions::QBF_QELIM;
        const Sat::QCnf qcnf = QbfTest::falseInstance();
        bool ok = !Sat::getQelimLibSolver().solve(qcnf, /*quiet=*/true);
        ok = ok && Sat::QBFCache::instance() && Sat::QBFCache::instance()->lookup(qcnf) == std::optional<bool>(false);
        ok = ok && &Sat::getQelimLibSolver() == &Sat::getQelimLibSolver();
        ok = ok && Sat::getQBFSolver().name() == "QELIM 3.0 (built-in)";
        const std::string output = captureStdout([&] { ok = ok && !Sat::getQBFSolver().solve(qcnf, /*quiet=*/false); });
        std::cerr << output;
        // No TearDown runs in the copy.
        boost::system::error_code ignored;
        boost::filesystem::remove_all(scratch, ignored);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^QBF instance is in cache: UNSAT\n$");
  ::testing::FLAGS_gtest_death_test_style = previousStyle;
}

} // namespace
