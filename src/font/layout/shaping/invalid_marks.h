// Mark sequences a font cannot show: a nonspacing mark with no base before
// it, a mark class that occurs twice on one base and, in Arabic, two vowel
// groups that exclude each other. One checker per script counts the marks
// of each class on the current base; the segment puts a dotted circle
// before every mark the checker refuses, so the mark is drawn on the circle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

class TAbstractInvalidCombiningMarks : public TObjectEx {
  QUILLANE_CLASS(TAbstractInvalidCombiningMarks, TObjectExClass)
 public:
  TAbstractInvalidCombiningMarks() = default;
  // All counters to 0.
  virtual void Reset() = 0;
  // Counts the mark in the first class that holds it; other code points
  // change nothing.
  virtual void AddMark(int32_t aCodepoint) = 0;
  virtual bool IsValid() const = 0;
};

// The checkers share their working: a table of classes, a counter each,
// and "no counter above 1" as the basic rule.
class TTableInvalidCombiningMarks : public TAbstractInvalidCombiningMarks {
  QUILLANE_CLASS(TTableInvalidCombiningMarks, TObjectExClass)
 public:
  void Reset() override;
  void AddMark(int32_t aCodepoint) override;
  bool IsValid() const override;
  int32_t Counter(int32_t aClass) const { return fCounters[static_cast<size_t>(aClass)]; }

 protected:
  explicit TTableInvalidCombiningMarks(const std::vector<std::vector<int32_t>>& aClasses);

 private:
  const std::vector<std::vector<int32_t>>& fClasses;
  std::vector<int32_t> fCounters;
};

// DIAC1 .. DIAC8; DIAC1 and DIAC2 exclude each other.
class TInvalidCombiningMarksArabic final : public TTableInvalidCombiningMarks {
  QUILLANE_CLASS(TInvalidCombiningMarksArabic, TObjectExClass)
 public:
  TInvalidCombiningMarksArabic();
  bool IsValid() const override;
};

class TInvalidCombiningMarksHebrew final : public TTableInvalidCombiningMarks {
  QUILLANE_CLASS(TInvalidCombiningMarksHebrew, TObjectExClass)
 public:
  TInvalidCombiningMarksHebrew();
};

class TInvalidCombiningMarksThai final : public TTableInvalidCombiningMarks {
  QUILLANE_CLASS(TInvalidCombiningMarksThai, TObjectExClass)
 public:
  TInvalidCombiningMarksThai();
};

class TInvalidCombiningMarksLao final : public TTableInvalidCombiningMarks {
  QUILLANE_CLASS(TInvalidCombiningMarksLao, TObjectExClass)
 public:
  TInvalidCombiningMarksLao();
};

// The checker for a script tag ('arab', 'hebr', 'thai', 'lao '); nullptr
// for any other script.
std::unique_ptr<TAbstractInvalidCombiningMarks> InvalidCombiningMarksFor(uint32_t aScript);

}  // namespace quillane
