#ifndef VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER2_H
#define VORN_SAT_SEQUENTIAL_UNIVERSALSATSUMMARYBUILDER2_H

namespace Sat {
namespace Sequential {

// A second universal-summary builder: an empty shell that holds nothing and
// builds nothing; the working builder is UniversalSATSummaryBuilder.
class UniversalSATSummaryBuilder2 {
public:
  UniversalSATSummaryBuilder2() = default;
  virtual ~UniversalSATSummaryBuilder2();
};

} // namespace Sequential
} // namespace Sat

#endif
