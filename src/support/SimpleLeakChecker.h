/*
 * Constructors, copies included, raise one static counter and the destructor lowers it;
 * liveInstances answers the number of objects alive now.
 */
#ifndef VORN_SUPPORT_SIMPLELEAKCHECKER_H
#define VORN_SUPPORT_SIMPLELEAKCHECKER_H

// Base class counting its live instances process-wide.
class SimpleLeakChecker {
public:
  SimpleLeakChecker();
  SimpleLeakChecker(const SimpleLeakChecker &);
  SimpleLeakChecker &operator=(const SimpleLeakChecker &) = default;
  virtual ~SimpleLeakChecker();

  static long liveInstances() { return liveCount; }

private:
  static long liveCount;
};

#endif
