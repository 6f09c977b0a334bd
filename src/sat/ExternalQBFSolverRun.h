#ifndef VORN_SAT_EXTERNALQBFSOLVERRUN_H
#define VORN_SAT_EXTERNALQBFSOLVERRUN_H

#include <string>

namespace Sat {

class QCnf;

// The two files an external QBF solver call exchanges: the QDIMACS input and
// the file that receives the solver's standard output and error.
struct ExchangeFiles {
  std::string qdimacsFile;
  std::string outputFile;
  // True for names in the process's private temporary directory.
  bool isPrivate = false;
};

// With --temp-path: "<temp path>/<stem>.qdimacs" and "<temp path>/<stem>.out".
// Otherwise fresh names in a private directory that the process creates on
// first use (mkdtemp) and removes at exit. Throws QBFSolverException naming
// `solverName` when that directory cannot be created.
ExchangeFiles makeExchangeFiles(const std::string &solverName, const std::string &stem);

struct ExternalSolverCommand {
  std::string solverName; // used in messages, e.g. "sKizzo"
  std::string executable; // looked up on PATH unless it contains a '/'
  std::string trueVerdict;
  std::string falseVerdict;
};

// Writes `qcnf` as QDIMACS, runs `executable qdimacsFile` (argument vector,
// no shell; own process group; standard output and error into outputFile,
// standard input from /dev/null) and reads the first verdict line, counting
// "SAT QBF instances" / "UNSAT QBF instances". Private exchange files are
// removed after the call; files under --temp-path stay. A solver that cannot be
// started, exits with 127, dies by a signal or prints no verdict throws
// QBFSolverException ("<name> failed: unknown result" for a missing verdict).
// A solver killed by SIGINT, SIGTERM or SIGHUP first re-raises that signal in
// this process, so the driver's interrupt handling takes over.
bool runExternalQBFSolver(const ExternalSolverCommand &command, const ExchangeFiles &files, const QCnf &qcnf);

} // namespace Sat

#endif
