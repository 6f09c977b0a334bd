#ifndef VORN_TESTS_DRIVER_EXPLICITENGINERUNS_H
#define VORN_TESTS_DRIVER_EXPLICITENGINERUNS_H

#include <string>
#include <vector>

// One in-process run of an explicit-thread engine through its runner, on a
// program text, with the given command-line options (input file name
// added). `engine` is "hybdd", "bdd", "tm", "splitglobalscmc", "split" or "compact" (the
// runners of algorithm values 8 and 9, which have no option word); "--por
// car" picks the Cartesian runner for hybdd, and "cartesian" picks it
// whatever --por says (its ample hook answers only in the modes with ample
// sets).
struct ExplicitRun {
  bool failed = false;       // "VERIFICATION FAILED" printed
  bool unsupported = false;  // the pipeline raised a runtime error
  std::string error;         // its text
  std::string reachedStates; // of the last step line, "" when absent
  std::string reachedThreadStates;
  std::string output;
};

ExplicitRun runExplicitEngine(const std::string &engine, const std::vector<std::string> &options,
                              const std::string &programText);

// Parses the command-line options (input file name added) into the options
// singleton, cleared first.
void setRunOptions(std::vector<std::string> words);

// Replaces elapsed times and peak node counts by fixed words.
std::string maskVolatile(const std::string &text);

#endif
