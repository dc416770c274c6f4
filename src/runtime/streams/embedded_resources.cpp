/*
 * Keeps one process-wide map from names to embedded bytes, filled by registration objects at
 * start-up and searched by name later, both under the same mutex.
 */
#include "runtime/streams/embedded_resources.h"

#include <map>
#include <mutex>

namespace quillane {

namespace {

struct TRegistry {
  std::mutex lock;
  std::map<std::string, std::string_view, std::less<>> blocks;
};

// Made at first use (registrations run during static initialisation, in no
// defined order) and never destroyed.
TRegistry& Registry() {
  // Initialisation of a function-local static is thread-safe, so concurrent first calls still
  // share one registry.
  static TRegistry* const kRegistry = new TRegistry;
  return *kRegistry;
}

}  // namespace

std::optional<std::string_view> FindEmbeddedResource(const std::string& aName) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto it = r.blocks.find(aName);
  if (it == r.blocks.end()) return std::nullopt;
  // The view is copied out, so it stays usable after the lock is released.
  return it->second;
}

TEmbeddedResourceRegistration::TEmbeddedResourceRegistration(const char* aName, const unsigned char* aData,
                                                             size_t aSize) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.blocks.emplace(aName, std::string_view(reinterpret_cast<const char*>(aData), aSize));
}

}  // namespace quillane
