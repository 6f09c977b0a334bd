#ifndef VORN_ANALYSIS_AMPLESETS_H
#define VORN_ANALYSIS_AMPLESETS_H

#include <ostream>
#include <vector>

#include "analysis/EnabledThreads.h"
#include "ir/InternalSymbolTable.h"

namespace Internal {
namespace Concurrent {

// Ample sets of one state: a single enabled thread whose next step is
// invisible (touches no global, no call or dead statement) or independent of
// everything the other enabled threads may still do. Built on the caller's
// stack for one call; all operations only rewrite the thread list.
//
// A thread that cannot move in the state is never chosen: one without a
// statement, one at an assumption of the constant FALSE or at a goto without
// targets, and, when the caller passes `movable` (indexed by thread), every
// thread whose entry is false. So the reduction never leaves a state without
// successors that it had before.
//
// With the cycle check on, a statement that lies on a cycle, or whose
// successor (goto target or fall-through) does, is refused.
class AmpleSets {
public:
  AmpleSets();
  virtual ~AmpleSets();

  // On true, `threads` holds the one chosen thread; on false it is unchanged.
  bool compute(const StatementVector &statements, ThreadList &threads, const std::vector<bool> *movable = nullptr);
  bool compute(const std::vector<InternalSymbolTable::ASTBase *> &statements, ThreadList &threads,
               const std::vector<bool> *movable = nullptr);

  bool isInvisible(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                   const std::vector<bool> *movable = nullptr);
  bool isIndependent(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                     const std::vector<bool> *movable = nullptr);
  // isInvisible, then isIndependent.
  bool isAmpleThread(const StatementVector &statements, ThreadList &threads, int thread, bool cycleCheck,
                     const std::vector<bool> *movable = nullptr);
  bool isAmpleThread(const std::vector<InternalSymbolTable::ASTBase *> &statements, ThreadList &threads, int thread,
                     bool cycleCheck, const std::vector<bool> *movable = nullptr);

  // Two older ample computations, from the threads' current statements only.
  // Nothing happens for fewer than two threads. Pass 1 of both takes the
  // first thread at a step that cannot interfere (skip, thread start or end,
  // atomic end, assume of true, assert of false, a goto whose guard is
  // absent or true and whose targets are off cycles). Pass 2 skips
  // assertions, assumptions, gotos and constrained assignments; the first
  // variant then takes a thread whose accesses conflict with no other
  // thread's current ones, the second one that writes nothing and reads
  // nothing another thread writes, reporting why it refuses the others.
  bool computeFromCurrentAccesses(const StatementVector &statements, ThreadList &threads);
  bool computeFromCurrentReads(const StatementVector &statements, ThreadList &threads, std::ostream &os);
};

// "[LightBlock] {", each statement's number followed by ",", then "}".
std::ostream &printLightBlock(std::ostream &os, const std::vector<const InternalSymbolTable::ASTBase *> &block);

// True when a's reads meet b's writes, or a's writes meet b's reads or writes.
bool isDependent(const InternalSymbolTable::ASTBase &a, const InternalSymbolTable::ASTBase &b);

// Whether the thread can take a step at all, judged from its statement (and
// the caller's `movable` entry when given).
bool canMove(const StatementVector &statements, int thread, const std::vector<bool> *movable);

// Variable-set helpers tolerant of differing widths.
bool setsMeet(const InternalSymbolTable::VariableSet &a, const InternalSymbolTable::VariableSet &b);
void uniteInto(InternalSymbolTable::VariableSet &target, const InternalSymbolTable::VariableSet &source);

} // namespace Concurrent
} // namespace Internal

#endif
