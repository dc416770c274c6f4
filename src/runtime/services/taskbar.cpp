/*
 * Keeps taskbar progress and jump list contents as plain data in memory. Changes to a jump list
 * pass through Changed to EndUpdate, which calls Commit once no update is open; Commit appends a
 * snapshot of the list to fCommits. The application ID is shared by the whole process under a
 * lock, and each list reads it when constructed, so it has to be set before the list is created.
 */
#include "runtime/services/taskbar.h"

#include <mutex>

#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

std::mutex gAppIdLock;
std::string gAppId;

}  // namespace

void TTaskbarProgress::Progress(int32_t aPos, int32_t aMax) {
  fState = TProgressState::pbsNormal;
  fPosition = aPos;
  fMaxPos = aMax;
}

// Shows as a full bar, 100 of 100, in the error state; the next call of Progress returns to the
// normal state.
void TTaskbarProgress::SetError() {
  fState = TProgressState::pbsError;
  fPosition = 100;
  fMaxPos = 100;
}

std::string GetAppUserModelID() {
  const std::lock_guard<std::mutex> lock(gAppIdLock);
  return gAppId.empty() ? "<unknown>" : gAppId;
}

bool SetAppUserModelID(const std::string& aId) {
  const std::lock_guard<std::mutex> lock(gAppIdLock);
  gAppId = aId;
  return true;
}

TJumpListItem& TJumpListCategory::AddItem(const std::string& aTitle) {
  fItems.push_back({});
  fItems.back().Title = aTitle;
  return fItems.back();
}

TJumpListItem& TJumpListCategory::Item(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) RaiseError("List index out of bounds %d", {aIndex});
  return fItems[static_cast<size_t>(aIndex)];
}

TTaskBarJumpList::TTaskBarJumpList() : fApplicationId(GetAppUserModelID()) {}

void TTaskBarJumpList::SetShowRecent(bool aValue) {
  if (aValue == fShowRecent) return;
  fShowRecent = aValue;
  Changed();
}

void TTaskBarJumpList::SetShowFrequent(bool aValue) {
  if (aValue == fShowFrequent) return;
  fShowFrequent = aValue;
  Changed();
}

// Does not commit by itself: the category appears in the next snapshot. It is held by pointer, so
// the returned reference stays valid while further categories are added.
TJumpListCategory& TTaskBarJumpList::AddCategory(const std::string& aName) {
  fCategories.push_back(std::make_unique<TJumpListCategory>(aName));
  return *fCategories.back();
}

TJumpListCategory& TTaskBarJumpList::Category(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= CategoryCount()) RaiseError("List index out of bounds %d", {aIndex});
  return *fCategories[static_cast<size_t>(aIndex)];
}

void TTaskBarJumpList::AddSimpleTask(const std::string& aName, const std::string& aDescription,
                                     const std::string& aArgs) {
  TJumpListItem& item = fTasks.AddItem(aName);
  item.Description = aDescription;
  item.Arguments = aArgs;
  item.Location = TSystemUtils::AppFileName();
  item.IconIndex = 0;
  // Comes after the fields are filled, since it may commit at once and the snapshot would
  // otherwise hold a half-filled task.
  Changed();
}

void TTaskBarJumpList::AddRecentItem(const std::string& aItem) {
  fRecentItems.AddItem(aItem);
  Changed();
}

void TTaskBarJumpList::EndUpdate() {
  // The counter never drops below 0, so an EndUpdate without a matching BeginUpdate still commits.
  if (fUpdating > 0) --fUpdating;
  if (fUpdating == 0) Commit();
}

void TTaskBarJumpList::Changed() {
  BeginUpdate();
  EndUpdate();
}

void TTaskBarJumpList::Commit() {
  TJumpListCommit commit;
  commit.ApplicationId = fApplicationId;
  commit.ShowRecent = fShowRecent;
  commit.ShowFrequent = fShowFrequent;
  commit.Tasks = fTasks.Items();
  for (const auto& category : fCategories) commit.Categories.emplace_back(category->Name(), category->Items());
  fCommits.push_back(std::move(commit));
}

}  // namespace quillane
