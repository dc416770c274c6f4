// The back end of the log operations of TObjectEx. Log messages go nowhere;
// what is live is the registration of log tags.
#pragma once

#include <cstdint>
#include <string>

namespace quillane {

class TLogCollector {
 public:
  // Registered names get 1000 + their position in the order of first registration.
  static uint32_t RegLogTag(const std::string& aName);
  static void LogCommand(const std::string& aString, uint32_t aTag);
};

}  // namespace quillane
