#ifndef VORN_TESTS_SAT_SEQUENTIAL_AGREEMENTSHAPES_H
#define VORN_TESTS_SAT_SEQUENTIAL_AGREEMENTSHAPES_H

#include "support/ProgramGenerator.h"

// The larger programs of the summarisation agreement runs (VORN_AGREEMENT_LARGE),
// which the bench program also writes by seed.
inline TestSupport::ProgramShape largeAgreementShape() {
  TestSupport::ProgramShape shape;
  shape.functions = 3;
  shape.statements = 7;
  return shape;
}

#endif
