/*
 * Holds one process-wide factory behind a mutex, which setting replaces and creating copies out.
 */
#include "font/files/export/autohint_runner.h"

#include "font/files/system/autohint_runner.h"

#include <mutex>

namespace quillane {

namespace {

std::mutex& FactoryLock() {
  // Never deleted, so it stays usable while static destructors run at exit.
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TAutoHintRunnerFactory& Factory() {
  static TAutoHintRunnerFactory* const kFactory = new TAutoHintRunnerFactory;
  return *kFactory;
}

}  // namespace

void SetAutoHintRunnerFactory(TAutoHintRunnerFactory aFactory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  Factory() = std::move(aFactory);
}

std::unique_ptr<TAutoHintRunner> CreateAutoHintRunner() {
  // Called after the lock is released, so a factory that itself installs another cannot deadlock
  // on the non-recursive mutex.
  TAutoHintRunnerFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoryLock());
    factory = Factory();
  }
  return factory ? factory() : CreateTTFAutoHintRunner();
}

}  // namespace quillane
