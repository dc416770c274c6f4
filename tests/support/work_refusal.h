// What a piece of an operation meets from its meter, in the refusal's own
// words: "not refused" when it runs to its end and the check after it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "rtl/work_meter.h"

namespace quillane::testing_support {

inline std::string RefusalOf(const std::function<void()>& aWork) {
  try {
    aWork();
    TWorkMeter::Check(TWorkStep::FontRead);
  } catch (const EWorkBudgetSpent& e) {
    return e.what();
  }
  return "not refused";
}

// A block of aBytes made in aStep's scope and judged before it is freed.
inline std::string RefusalOfBlock(TWorkStep aStep, size_t aBytes) {
  return RefusalOf([&] {
    const TWorkMeter::TStep scope(aStep);
    const auto block = std::make_unique_for_overwrite<char[]>(aBytes);
    TWorkMeter::Check(aStep);
  });
}

}  // namespace quillane::testing_support
