// The Graphviz view of the reached-state store: one record per stored state
// (global values, per-thread local values, program counters), lower-case
// values for thread states the thread-local store kept as new.
#include "sat/concurrent/History.h"

#include "support/Messenger.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

namespace Sat {
namespace Concurrent {

// Asks the messenger for the "History" logger while this file's statics are initialised; nothing
// in this file logs through it.
[[maybe_unused]] static log4cpp::Category *const registeredLogger = Messenger::instance().getLogger("History");

namespace {

// Numbers states in the order they are first named.
class StateNumbers {
public:
  // emplace leaves an existing entry untouched, so a state's first call fixes its number. Numbers
  // start at 1 and rise by one per new state: meeting A, B, A gives 1, 2, 1.
  size_t of(const ConcurrentState *state) {
    auto inserted = numbers.emplace(state, numbers.size() + 1);
    return inserted.first->second;
  }

private:
  // The map is keyed by address, but it is only looked up, so address order never reaches the
  // output.
  std::map<const ConcurrentState *, size_t> numbers; // lookup only, never walked
};

} // namespace

// Two states at the same pcs still get distinct names through the trailing number. For example,
// the third state met, with thread 0 at statement 4 and thread 1 dead, is pc_4_dead_3.
static void writeNodeName(std::ostream &out, const ConcurrentState &state, StateNumbers &numbers) {
  out << "pc";
  for (const ConcurrentState::ThreadState &thread : state.threads) {
    if (thread.pc)
      out << "_" << thread.pc->number;
    else
      out << "_dead";
  }
  out << "_" << numbers.of(&state);
}

void History::writeDotty(std::ostream &out) const {
  out << "digraph G {\n"
      << "color=black;orientation=portrait;size=\"7.5,10\";fontsize=20;\n"
      << "subgraph \"cluster\" {\n"
      << "label=\"trace (small caps=new thread state)\";\n";
  StateNumbers numbers;
  std::set<size_t> written; // state numbers
  for (const auto &entry : globalStates) {
    for (const ConcurrentStatePtr &state : entry.second) {
      // The same pointer always gets the same number, so a state listed under several location
      // vectors is written only the first time it is met.
      if (!written.insert(numbers.of(state.get())).second)
        continue;
      writeNodeName(out, *state, numbers);
      out << " [shape=Mrecord,fontsize=22,label=\"";
      // Global values are printed back to back with no separator; the "|" that follows splits the
      // record fields.
      if (state->globals)
        for (Formula_nodet *value : *state->globals)
          value->print(out);
      out << "|";
      for (size_t t = 0; t < state->threads.size(); ++t) {
        if (t > 0)
          out << ",";
        const ConcurrentState::ThreadState &thread = state->threads[t];
        // A thread's values are lower case only when the per-thread store at its pc holds this
        // very state pointer. A dead thread has no pc, so it is never marked new.
        bool isNew = false;
        auto perThread = threadStates.find(static_cast<int>(t));
        if (perThread != threadStates.end() && thread.pc) {
          auto stored = perThread->second.find(thread.pc);
          isNew = stored != perThread->second.end() &&
                  std::find(stored->second.begin(), stored->second.end(), state) != stored->second.end();
        }
        if (thread.locals)
          for (Formula_nodet *value : *thread.locals)
            out << (value->isTrue() ? (isNew ? "t" : "T") : value->isFalse() ? (isNew ? "f" : "F") : "?");
      }
      out << " pc=";
      // Program counters are separated by ":", with "-" for a dead thread.
      for (size_t t = 0; t < state->threads.size(); ++t) {
        if (t > 0)
          out << ":";
        if (state->threads[t].pc)
          out << state->threads[t].pc->number;
        else
          out << "-";
      }
      out << "\"];\n";
      // The predecessor may get its number here before its own record is written. Both mentions go
      // through the same StateNumbers, so the edge and the node name agree.
      if (state->prev) {
        writeNodeName(out, *state->prev, numbers);
        out << " -> ";
        writeNodeName(out, *state, numbers);
        out << ";\n";
      }
    }
  }
  out << "}\n}\n";
}

} // namespace Concurrent
} // namespace Sat
