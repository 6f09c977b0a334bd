#ifndef VORN_SAT_QBFSOLVEREXCEPTION_H
#define VORN_SAT_QBFSOLVEREXCEPTION_H

#include <stdexcept>
#include <string>

namespace Sat {

// An external QBF solver gave no usable verdict. Only this kind is turned
// into the answer false by --ignore-qbf-error.
class QBFSolverException : public std::runtime_error {
public:
  explicit QBFSolverException(const std::string &message) : std::runtime_error(message) {}
  ~QBFSolverException() override;
};

} // namespace Sat

#endif
