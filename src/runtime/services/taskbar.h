// The task-bar services the shell module drives: progress on the program's
// button, the process's application id and the jump list. Linux desktops
// have no common equivalent, so each keeps the state its callers set and
// reads it back; a jump list records every commit (the list as it would
// have been handed to the shell).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

enum class TProgressState : uint8_t { pbsNoProgress, pbsIndeterminate, pbsNormal, pbsError, pbsPaused };

class TTaskbarProgress {
 public:
  int32_t MaxPos() const { return fMaxPos; }
  void SetMaxPos(int32_t aValue) { fMaxPos = aValue; }
  int32_t Position() const { return fPosition; }
  void SetPosition(int32_t aValue) { fPosition = aValue; }
  TProgressState State() const { return fState; }
  void SetState(TProgressState aValue) { fState = aValue; }
  // State normal, position aPos of aMax.
  void Progress(int32_t aPos, int32_t aMax);
  // State error, position 100 of 100.
  void SetError();

 private:
  int32_t fMaxPos = 100;
  int32_t fPosition = 0;
  TProgressState fState = TProgressState::pbsNoProgress;
};

// The process's application id; "<unknown>" until one is set.
std::string GetAppUserModelID();
bool SetAppUserModelID(const std::string& aId);

class TJumpListCategory;

struct TJumpListItem {
  std::string Title;
  std::string Arguments;
  std::string Description;
  std::string Location;
  std::string IconLocation;
  std::string WorkingDirectory;
  int32_t IconIndex = 0;
};

class TJumpListCategory : public TObjectEx {
  QUILLANE_CLASS(TJumpListCategory, TObjectExClass)

 public:
  explicit TJumpListCategory(std::string aName) : fName(std::move(aName)) {}
  const std::string& Name() const { return fName; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TJumpListItem& AddItem(const std::string& aTitle);
  // Raises "List index out of bounds %d" at or past the count.
  TJumpListItem& Item(int32_t aIndex);
  const std::vector<TJumpListItem>& Items() const { return fItems; }

 private:
  std::string fName;
  std::vector<TJumpListItem> fItems;
};

// What one commit handed over.
struct TJumpListCommit {
  std::string ApplicationId;
  bool ShowRecent = false;
  bool ShowFrequent = false;
  std::vector<TJumpListItem> Tasks;
  std::vector<std::pair<std::string, std::vector<TJumpListItem>>> Categories;
};

class TTaskBarJumpList : public TObjectEx {
  QUILLANE_CLASS(TTaskBarJumpList, TObjectExClass)

 public:
  // The application id starts as the process's.
  TTaskBarJumpList();

  const std::string& ApplicationId() const { return fApplicationId; }
  void SetApplicationId(const std::string& aId) { fApplicationId = aId; }
  bool ShowRecent() const { return fShowRecent; }
  void SetShowRecent(bool aValue);
  bool ShowFrequent() const { return fShowFrequent; }
  void SetShowFrequent(bool aValue);
  TJumpListCategory& Recent() { return fRecentItems; }
  TJumpListCategory& Tasks() { return fTasks; }
  int32_t CategoryCount() const { return static_cast<int32_t>(fCategories.size()); }
  TJumpListCategory& AddCategory(const std::string& aName);
  // Raises "List index out of bounds %d" at or past the count.
  TJumpListCategory& Category(int32_t aIndex);

  // A task that starts the program itself with aArgs.
  void AddSimpleTask(const std::string& aName, const std::string& aDescription, const std::string& aArgs);
  void AddRecentItem(const std::string& aItem);
  void BeginUpdate() { ++fUpdating; }
  // Commits when the outermost bracket closes.
  void EndUpdate();
  void Changed();

  const std::vector<TJumpListCommit>& Commits() const { return fCommits; }

 private:
  void Commit();

  std::string fApplicationId;
  int32_t fUpdating = 0;
  bool fShowRecent = false;
  bool fShowFrequent = false;
  TJumpListCategory fRecentItems{"<system.recent>"};
  TJumpListCategory fTasks{"<system.tasks>"};
  std::vector<std::unique_ptr<TJumpListCategory>> fCategories;
  std::vector<TJumpListCommit> fCommits;
};

}  // namespace quillane
