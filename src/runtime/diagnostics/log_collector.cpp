#include "runtime/diagnostics/log_collector.h"

#include <mutex>
#include <vector>

namespace quillane {

namespace {
struct TagRegistry {
  std::mutex lock;
  std::vector<std::string> names;
};
TagRegistry& Tags() {
  static TagRegistry* const kTags = new TagRegistry;  // reachable during shut-down
  return *kTags;
}
}  // namespace

uint32_t TLogCollector::RegLogTag(const std::string& aName) {
  TagRegistry& t = Tags();
  std::lock_guard<std::mutex> guard(t.lock);
  for (size_t i = 0; i < t.names.size(); ++i)
    if (t.names[i] == aName) return static_cast<uint32_t>(1000 + i);
  t.names.push_back(aName);
  return static_cast<uint32_t>(1000 + t.names.size() - 1);
}

void TLogCollector::LogCommand(const std::string&, uint32_t) {}

}  // namespace quillane
