#include "support/LargeStack.h"

#include <exception>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this a thread of its own is not worth it: the main stack is as large.
const size_t minimumBytes = size_t(64) << 20;

struct StackRun {
  const std::function<int()> *work = nullptr;
  int result = 1;
  std::exception_ptr failure;
};

void *runWork(void *argument) {
  StackRun &run = *static_cast<StackRun *>(argument);
  try {
    run.result = (*run.work)();
  } catch (...) {
    run.failure = std::current_exception();
  }
  return nullptr;
}

} // namespace

int runOnLargeStack(const std::function<int()> &work, size_t bytes) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) / page * page;
  // Address space only: NORESERVE keeps the reservation out of the commit
  // charge. Under a limit on address space, take what there is.
  void *base = MAP_FAILED;
  while (bytes >= minimumBytes) {
    base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base != MAP_FAILED)
      break;
    bytes = bytes / 2 / page * page;
  }
  if (base == MAP_FAILED)
    return work();
  // The lowest page stays unmapped for access: an overflow faults there
  // instead of running into other memory.
  mprotect(base, page, PROT_NONE);
  StackRun run;
  run.work = &work;
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    started = pthread_attr_setstack(&attributes, base, bytes) == 0 &&
              pthread_create(&thread, &attributes, runWork, &run) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    munmap(base, bytes);
    return work();
  }
  pthread_join(thread, nullptr);
  munmap(base, bytes);
  if (run.failure)
    std::rethrow_exception(run.failure);
  return run.result;
}
