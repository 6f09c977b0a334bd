#ifndef VORN_SAT_CNFUTILITIES_H
#define VORN_SAT_CNFUTILITIES_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "sat/Cnf.h"
#include "sat/QCnf.h"

namespace Sat {

// "Running <solver>, N variables, M clauses", no line end: the line that
// announces a solver call on `problem`.
std::ostream &printRunning(std::ostream &os, const std::string &solver, const Cnf &problem);
// Every clause as "(" its signed DIMACS literals separated by blanks ")",
// clauses separated by blanks, no line end.
std::ostream &printClausesInline(std::ostream &os, const Cnf &cnf);
// The literal of "if a then b else c", folding constant selectors and equal
// branches before it makes any gate.
uint32_t iteGate(Cnf &cnf, uint32_t a, uint32_t b, uint32_t c);

// Number of existential entries of the prefix.
size_t countExistentials(const QCnf &qcnf);
// The first prefix entry of the literal's variable, or quantifier 0 with the
// variable when it has none.
QCnf::PrefixEntry quantifierOf(const QCnf &qcnf, uint32_t literal);
// The matrix as plain DIMACS, each occurrence of a literal over a variable
// that is not existential replaced by the positive literal of a variable of
// its own (numbered past the QCnf's variables).
std::ostream &printExistentialDimacs(std::ostream &os, const QCnf &qcnf);

} // namespace Sat

#endif
