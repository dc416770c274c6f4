// The update check: the request to the maker's endpoint, the reply's
// format, the pending-update record in the user's registry store, version
// and signature rules and the schedule of background checks.
//
// A pending update is never run: a failing installer would lock the user
// out (and an .exe may be tied to Wine). RunPendingUpdate with its run flag
// clears a valid record and opens the installer's folder instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/datetime.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

QUILLANE_EXCEPTION(EUpdateInfoError, Exception);

struct TInstallerInfo {
  int32_t ID = 0;
  std::string Version;
  std::string URL;
  std::string Signature;
  std::string NoCache;
};

class TUpdateInfo {
 public:
  // Raises EUpdateInfoError "Invalid versioninfo format" or "Unsupported
  // versioninfo format"; an installer missing a required part is dropped.
  void LoadFromStream(TStream& aStream);
  void LoadFromText(const std::string& aText);
  // The first installer with that ID, else nullptr.
  const TInstallerInfo* GetInstallerInfo(int32_t aIndex) const;

  const std::vector<TInstallerInfo>& Installers() const { return fInstallers; }
  const std::string& UpdateText() const { return fUpdateText; }
  bool HasUpdates() const { return fHasUpdates; }

 private:
  std::vector<TInstallerInfo> fInstallers;
  std::string fUpdateText;
  bool fHasUpdates = false;
};

// The pending-update record and the date of the last check, under
// "Software\Orvanta\Quillane\Updates" of the user's store. Every failure is
// swallowed: reads give their defaults, writes do nothing.
class TUpdateRegistry {
 public:
  static constexpr const char* kKey = "Software\\Orvanta\\Quillane\\Updates";
  int32_t ReadInt(const std::string& aName, int32_t aDefault) const;
  std::string ReadString(const std::string& aName, const std::string& aDefault) const;
  void WriteInt(const std::string& aName, int32_t aValue);
  void WriteString(const std::string& aName, const std::string& aValue);
  bool GetUpdateInformation(std::string& aSignature, std::string& aVersion, std::string& aEdition,
                            std::string& aPath) const;
  void SetUpdateInformation(const std::string& aSignature, const std::string& aVersion, const std::string& aEdition,
                            const std::string& aPath);
  // Clears "Path"; the other values stay.
  void Reset();
};

// The endpoint: $QUILLANE_UPDATE_ENDPOINT_HOST when set, else the maker's.
std::string UpdateEndpointHost();
// "/process.php?plt=...&hash=..." after the host; every value URL-encoded.
std::string BuildUpdateRequestURL(int32_t aMode, const std::string& aAppCode);
// The architecture name of a machine name from uname: "x64", "arm64",
// "x86", "arm32", else "".
std::string ArchitectureName(const std::string& aMachine);
// systemd's application-specific id of the machine: HMAC-SHA256 keyed by the
// 16 bytes of the machine-id file over our fixed application id, made a v4
// UUID, lower-case 8-4-4-4-12; "" when the file cannot be read. The raw id
// never leaves the machine.
std::string MachineAppSpecificId();
void SetMachineIdFile(const std::string& aFileName);

int32_t CompareVersions(const std::string& a, const std::string& b);
bool IsAcceptedEdition(const std::string& aEdition);
bool VerifyFileSignature(const std::string& aFileName, const std::string& aSignature, std::string& aMessage);
// Day number of a date-time: rounded half to even (after noon, the next day).
int32_t DayNumber(TDateTime aValue);

// True only when a valid pending update is found with aRun false. With aRun
// true a valid record is cleared and its folder opened; false is returned.
bool RunPendingUpdate(bool aRun);
// The schedule rule; writes today's day number when none is stored yet.
bool IsBackgroundCheckDue(TDateTime aNow);

struct TUpdateCheckResult {
  bool Success = false;
  std::string Reason;
  TUpdateInfo Info;
};
// One check: a GET (10 s to connect, 30 s in all), the reply parsed, and on
// success "LastUpdateCheck" := the day number of aNow.
TUpdateCheckResult RunUpdateCheck(int32_t aMode, TDateTime aNow);

}  // namespace quillane
