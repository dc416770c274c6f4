/*
 * Checks the update check from the request to the handling of a downloaded installer. A local HTTP
 * server stands in for the update service and records the request, whose parameters are compared
 * with values worked out by external tools. Other tests feed reply texts straight to the parser,
 * or call the version, signature and schedule functions directly. Results are read back through
 * the registry, which outlives a single test, so expectations must hold whatever earlier tests
 * stored there.
 */
#include "app/update/update_check.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/process_launcher.h"
#include "platform/registry_store.h"
#include "platform/temp_dir.h"
#include "platform/test_http_server.h"
#include "rtl/datetime.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Standard output of a shell command, without the trailing line break.
std::string Output(const std::string& aCommand) { return testing_support::RunCommandTrimmed(aCommand); }

using testing::THttpTestReply;
using testing::THttpTestRequest;
using testing::TTempDir;
using testing::TTestHttpServer;

// An empty aRootVersion leaves the version attribute out altogether. The blanks around News are
// there to show that the parser trims the text.
std::string Reply(const std::string& aRootVersion, const std::string& aHaveUpdate = "true",
                  const std::string& aInstallers = "") {
  return "<versioninfo" + (aRootVersion.empty() ? std::string() : " version=\"" + aRootVersion + "\"") +
         "><haveupdate>" + aHaveUpdate + "</haveupdate><updateinfo>  News  </updateinfo>" + aInstallers +
         "</versioninfo>";
}

// Returns the parser's message, or an empty string when the text is accepted. Only
// EUpdateInfoError is caught, so any other exception fails the test.
std::string ParseError(const std::string& aText) {
  try {
    TUpdateInfo().LoadFromText(aText);
  } catch (const EUpdateInfoError& e) {
    return e.Message();
  }
  return "";
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed machine id makes the sid parameter predictable. The endpoint is pointed at the local
    // machine for each test anew, so the address of a server started by an earlier test does not
    // carry over.
    SetMachineIdFile(fDir.Write("machine-id", "0123456789abcdef0123456789abcdef\n"));
    ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", "http://127.0.0.1:9", 1);
  }
  void TearDown() override {
    SetMachineIdFile("/etc/machine-id");
    // An empty hook is set again because a test's hook may refer to local variables that no longer
    // exist by now.
    SetLaunchHook({});
  }
  TTempDir fDir;
  TUpdateRegistry fRegistry;
};

TEST_F(UpdateCheck, TheRequestCarriesTheKeysInOrderEncoded) {
  TTestHttpServer server([](const THttpTestRequest&) { return THttpTestReply{200, Reply("0.1")}; });
  ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", server.BaseUrl().c_str(), 1);
  // The blank in the language shows the encoding: it has to arrive as %20.
  AppSettings().Language = "pt BR";
  const TUpdateCheckResult result = RunUpdateCheck(1, EncodeDateTime(2026, 3, 4, 10));
  // Put back before the first ASSERT, which would leave the test and skip this line.
  AppSettings().Language = "auto";
  ASSERT_TRUE(result.Success) << result.Reason;
  ASSERT_EQ(server.RequestCount(), 1u);
  const std::string target = server.Requests()[0].Target;
  // Works out the sid independently: HMAC-SHA256 with the machine id's bytes as key over a fixed
  // 16 byte message, cut to 16 bytes. Bytes 6 and 8 then get the version 4 and variant bits of a
  // UUID.
  const std::string sid = Output("/usr/bin/python3 -c \"import hmac,hashlib,uuid;"
                              "k=bytes.fromhex(open('" + fDir / "machine-id" + "').read().strip());"
                              "d=bytearray(hmac.new(k,bytes([0x8a,0x92,0x92,0xfc,0x70,0xb9,0x51,0x27,0xb0,0x95,0x00,"
                              "0x9d,0x4e,0xd9,0x07,0x0d]),hashlib.sha256).digest()[:16]);"
                              "d[6]=d[6]&0x0F|0x40;d[8]=d[8]&0x3F|0x80;print(uuid.UUID(bytes=bytes(d)))\"");
  const std::string hash = Output("md5sum " + TSystemUtils::AppFileName() + " | cut -d' ' -f1");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(target.rfind("/process.php?plt=other&pltver=&pltverbld=0&pltversp=0.0&pltlng=", 0), 0u) << target;
  EXPECT_NE(target.find("&app=qv&ver=" + TSystemUtils::AppVersion() + "&tar=x64&arc="), std::string::npos) << target;
  EXPECT_NE(target.find("&lng=pt%20BR&sid=" + sid + "&mod=1&hash=" + hash), std::string::npos) << target;
  EXPECT_EQ(sid.size(), 36u);
  // Days are counted from 30 December 1899. The check ran at 10 in the morning, and only the day
  // number is stored.
  EXPECT_EQ(fRegistry.ReadInt("LastUpdateCheck", -1), 46085);  // 2026-03-04
}

TEST_F(UpdateCheck, AFailedCheckGivesItsReasonAndWritesNothing) {
  // Earlier tests of the process may have stored a date: it must stay.
  const int32_t before = fRegistry.ReadInt("LastUpdateCheck", -1);
  TTestHttpServer server([](const THttpTestRequest&) { return THttpTestReply{404, "gone"}; });
  ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", server.BaseUrl().c_str(), 1);
  // The day differs from the one a successful check stores in the test above, so a write by a
  // failed check would show in the last comparison.
  TUpdateCheckResult result = RunUpdateCheck(0, 46090);
  EXPECT_FALSE(result.Success);
  EXPECT_EQ(result.Reason, "Failed to get response from update url.");
  // This server answers with status 200 but the wrong root element, so the failure comes from the
  // parser and not from the transfer.
  TTestHttpServer refusing([](const THttpTestRequest&) { return THttpTestReply{200, "<other/>"}; });
  ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", refusing.BaseUrl().c_str(), 1);
  result = RunUpdateCheck(0, 46090);
  EXPECT_EQ(result.Reason, "Invalid versioninfo format");
  EXPECT_EQ(fRegistry.ReadInt("LastUpdateCheck", -1), before);
}

TEST_F(UpdateCheck, TheReplyFormat) {
  for (const char* accepted : {"0.1", "0.09"}) EXPECT_EQ(ParseError(Reply(accepted)), "") << accepted;
  // The empty string stands for a missing version attribute, which is refused like a version above
  // 0.1.
  for (const char* refused : {"0.2", "1", ""})
    EXPECT_EQ(ParseError(Reply(refused)), "Unsupported versioninfo format") << refused;
  EXPECT_EQ(ParseError("<other version=\"0.1\"/>"), "Invalid versioninfo format");
  EXPECT_EQ(ParseError("<versioninfo version=\"0.1\"><updateinfo>x</updateinfo></versioninfo>"),
            "Invalid versioninfo format");
  EXPECT_EQ(ParseError("not xml"), "Invalid versioninfo format");
  // Only the exact text true counts. A leading blank or a capital letter means no update, yet the
  // reply as a whole is still accepted.
  for (const auto& [value, expected] : {std::pair{"true", true}, {" true", false}, {"True", false}}) {
    TUpdateInfo info;
    info.LoadFromText(Reply("0.1", value));
    EXPECT_EQ(info.HasUpdates(), expected) << value;
    EXPECT_EQ(info.UpdateText(), "News");
  }
  TUpdateInfo info;
  info.LoadFromText(Reply("0.1", "true",
                          "<installer id=\"3\" version=\"9.1\"><url>u3</url><signature>s3</signature></installer>"
                          "<installer id=\"4\" version=\"9.1\"><url>u4</url></installer>"
                          "<installer id=\"x\" version=\"9.2\"><url>u5</url><signature>s5</signature>"
                          "<nocache>n</nocache></installer>"));
  // Of three installers the one without a signature is dropped. The id x is no number and is read
  // as 0, and nocache is optional, as the first entry shows.
  ASSERT_EQ(info.Installers().size(), 2u);
  EXPECT_EQ(info.GetInstallerInfo(3)->URL, "u3");
  EXPECT_EQ(info.GetInstallerInfo(4), nullptr);
  EXPECT_EQ(info.GetInstallerInfo(0)->NoCache, "n");
}

TEST_F(UpdateCheck, VersionsEditionsAndSignatures) {
  // Only the first two parts are compared, so 9.0.1 equals 9.0. A part that is no number ranks
  // below 0, which puts 9.x before 9.0.
  EXPECT_EQ(CompareVersions("9.0.1", "9.0"), 0);
  EXPECT_EQ(CompareVersions("9.1", "9.0.5"), 1);
  EXPECT_EQ(CompareVersions("9.x", "9.0"), -1);
  EXPECT_TRUE(IsAcceptedEdition(""));
  EXPECT_TRUE(IsAcceptedEdition("x64"));
  EXPECT_FALSE(IsAcceptedEdition("X64"));
  EXPECT_EQ(ArchitectureName("x86_64"), "x64");
  EXPECT_EQ(ArchitectureName("aarch64"), "arm64");
  EXPECT_EQ(ArchitectureName("i686"), "x86");
  EXPECT_EQ(ArchitectureName("armv7l"), "arm32");
  EXPECT_EQ(ArchitectureName("riscv64"), "");

  const std::string file = fDir.Write("setup.exe", "abc");
  std::string message;
  // The signature is the file's MD5 sum in hexadecimal. Upper case is accepted, while the message
  // below reports the actual sum in lower case.
  EXPECT_TRUE(VerifyFileSignature(file, "900150983CD24FB0D6963F7D28E17F72", message));
  EXPECT_EQ(message, "Okay!");
  EXPECT_FALSE(VerifyFileSignature(file, "00", message));
  EXPECT_EQ(message, "Expected 00 but has 900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(VerifyFileSignature(fDir / "missing.exe", "00", message));
  EXPECT_EQ(message, "File not found: " + fDir / "missing.exe");
}

TEST_F(UpdateCheck, BackgroundSchedule) {
  const TDateTime today = EncodeDateTime(2026, 3, 4, 9);
  // The first call is not due and leaves today's number in the registry. Counted from there, six
  // days are too few and seven are enough.
  EXPECT_FALSE(IsBackgroundCheckDue(today));
  EXPECT_EQ(fRegistry.ReadInt("LastUpdateCheck", -1), DayNumber(today));
  EXPECT_FALSE(IsBackgroundCheckDue(today + 6));
  EXPECT_TRUE(IsBackgroundCheckDue(today + 7));
  // An interval of 0 turns the background check off, however long ago the last one was. The 7 is
  // set again for later tests, as the fixture does not save this setting.
  AppSettings().UpdateCheckInterval = 0;
  EXPECT_FALSE(IsBackgroundCheckDue(today + 70));
  AppSettings().UpdateCheckInterval = 7;
  // Day numbers are rounded to the nearest day, not cut: 13:00 already counts as the next day,
  // while 11:00 still belongs to its own.
  EXPECT_EQ(DayNumber(EncodeDateTime(2026, 3, 4, 13)), DayNumber(EncodeDateTime(2026, 3, 5)));
  EXPECT_EQ(DayNumber(EncodeDateTime(2026, 3, 4, 11)), DayNumber(EncodeDateTime(2026, 3, 4)));
}

TEST_F(UpdateCheck, APendingUpdateIsNeverRunButShown) {
  const std::string installer = fDir.Write("setup.exe", "abc");
  std::vector<std::string> opened;
  // Collects the arguments of each launch and reports success, so nothing is really started.
  SetLaunchHook([&](const std::string&, const std::vector<std::string>& aArgs) {
    opened.insert(opened.end(), aArgs.begin(), aArgs.end());
    return true;
  });
  fRegistry.SetUpdateInformation("900150983cd24fb0d6963f7d28e17f72", "99.0", "x64", installer);
  EXPECT_TRUE(RunPendingUpdate(false));
  // The first call cleared the stored path, so there is nothing pending any more.
  EXPECT_FALSE(RunPendingUpdate(true));
  // The default NULL tells a value that is present but empty from one that is missing.
  EXPECT_EQ(fRegistry.ReadString("Path", "NULL"), "");
  // What gets opened is the folder holding the installer, not the installer itself.
  EXPECT_EQ(opened, std::vector<std::string>{fDir.Path()});
  EXPECT_EQ(fRegistry.ReadString("Version", ""), "99.0");

  // Not newer, a foreign edition, a changed file: dropped at once.
  for (const auto& [version, edition, signature] :
       {std::tuple{"0.1", "x64", "900150983cd24fb0d6963f7d28e17f72"}, {"99.0", "x86", "900150983cd24fb0d6963f7d28e17f72"},
        {"99.0", "x64", "00"}}) {
    // Each round stores a complete entry again, because the call before it emptied the path. One
    // property is wrong at a time, so each reason for dropping is tested by itself.
    fRegistry.SetUpdateInformation(signature, version, edition, installer);
    EXPECT_FALSE(RunPendingUpdate(false));
    EXPECT_EQ(fRegistry.ReadString("Path", "NULL"), "");
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
