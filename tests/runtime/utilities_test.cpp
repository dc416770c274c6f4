/*
 * Pins down the small conversion helpers with worked values: byte order, colours, sizes as text,
 * Unix time, file version details and web links. Most inputs are literals chosen at a rounding
 * step, a range limit or an unknown value. The version test writes executables into a temporary
 * folder and reads them back, and the link test replaces the program launcher with a hook, so no
 * browser is started.
 */
#include "runtime/services/utilities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/pe_fixture.h"
#include "platform/process_launcher.h"
#include "platform/temp_dir.h"
#include "rtl/exception.h"
#include "runtime/services/system_utils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(Utilities, ByteSwapping) {
  EXPECT_EQ(SwapWordValue(0x1234), 0x3412);
  EXPECT_EQ(SwapLongValue(0x12345678u), 0x78563412u);
  uint8_t bytes[] = {1, 2, 3, 4};
  // The count is in bytes, not words: 4 swaps two pairs.
  SwapWords(bytes, 4);
  EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{2, 1, 4, 3}));
  uint8_t longs[] = {1, 2, 3, 4};
  SwapLongs(longs, 4);
  EXPECT_EQ((std::vector<uint8_t>(longs, longs + 4)), (std::vector<uint8_t>{4, 3, 2, 1}));
  // The arrays already hold swapped data: 4 3 2 1 becomes 3 4 2 1, and below 2 1 4 3 becomes 3 4 1
  // 2, so both start with 3.
  SwapWord(longs);
  SwapLong(bytes);
  EXPECT_EQ(longs[0], 3);
  EXPECT_EQ(bytes[0], 3);

  uint8_t six[] = {1, 2, 3, 4, 5, 6};
  try {
    // Six is not a multiple of four. The count is checked before the first swap, so the array must
    // come back unchanged, not half swapped.
    SwapLongs(six, 6);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid swap count");
  }
  EXPECT_EQ((std::vector<uint8_t>(six, six + 6)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_THROW(SwapWords(six, 3), Exception);
  EXPECT_EQ(six[0], 1);
  SwapWords(six, 0);  // nothing to do
}

TEST(Utilities, Colours) {
  EXPECT_EQ(ColorByte0(0x00332211), 0x11);
  EXPECT_EQ(ColorByte1(0x00332211), 0x22);
  EXPECT_EQ(ColorByte2(0x00332211), 0x33);
  // Besides exchanging the outer colour bytes, the swap clears the top byte.
  EXPECT_EQ(SwapRedBlue(0xFF332211u), 0x00112233u);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  SplitARGB(0x80112233u, r, g, b, a);
  EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{0x11, 0x22, 0x33, 0x80}));

  // The values follow 255 - ((alpha * (255 - gray)) shr 8), so a fully transparent colour gives
  // 255 whatever its colour bytes are.
  EXPECT_EQ(AlphaColorToGray(0x00000000u), 255);  // transparent black
  EXPECT_EQ(AlphaColorToGray(0xFF000000u), 1);    // opaque black: (255 * 255) shr 8 = 254
  EXPECT_EQ(AlphaColorToGray(0xFFFFFFFFu), 255);  // the weights of white sum to 256
  EXPECT_EQ(AlphaColorToGray(0xFF808080u), 129);  // 255 - ((255 * 127) shr 8)

  // Each channel is clamped on its own: 10 and 20 hex fall to 0, 30 hex less 32 leaves 10 hex. The
  // top byte is kept.
  EXPECT_EQ(AdjustBrightness(0xFF102030u, -32), 0xFF000010u);
  EXPECT_EQ(AdjustBrightness(0x12F0F0F0u, 100), 0x12FFFFFFu);
  EXPECT_EQ(AdjustBrightness(0x00102030u, INT32_MIN), 0x00000000u);

  // A system colour resolves; a plain colour comes back as it is.
  EXPECT_EQ(ColorToRGBValue(clBtnFace), 0x00F0F0F0);
  EXPECT_EQ(ColorToRGBValue(0x00123456), 0x00123456);
  EXPECT_EQ(ColorToAlphaColor(0x00563412, 0x80), 0x80123456u);  // $00BBGGRR -> $AARRGGBB
  EXPECT_EQ(ColorToARGB(0x000000FF), 0xFFFF0000u);
  // Built from the system colour table rather than a literal, so the check does not depend on the
  // colour's actual value.
  EXPECT_EQ(ColorToAlphaColor(clHighlight, 0x40), 0x40000000u | SwapRedBlue(static_cast<uint32_t>(SysColor(13))));

  EXPECT_DOUBLE_EQ(ColorDistance(0x00000000, 0x00000000), 0.0);
  // The differences are 3, 4 and 0, and the square root of 9 + 16 is 5.
  EXPECT_DOUBLE_EQ(ColorDistance(0xFF030400, 0x00000000), 5.0);  // byte 3 is not compared
  EXPECT_DOUBLE_EQ(ColorDistance(0x00FFFFFF, 0x00000000), std::sqrt(3.0) * 255);
}

TEST(Utilities, ByteCountsAsText) {
  // The unit is chosen before rounding, so 1048575 stays in KB and rounds up to 1024. GB is the
  // largest unit, and -1 read as unsigned is just under 2^64, which divided by 2^30 rounds to
  // 2^34.
  const std::pair<int64_t, const char*> sizes[] = {
      {0, "0 bytes"},          {1, "1 byte"},           {2, "2 bytes"},
      {1023, "1023 bytes"},    {1024, "1 KB"},          {1536, "2 KB"},
      {1048575, "1024 KB"},    {1048576, "1 MB"},       {5ll << 30, "5 GB"},
      {int64_t{1} << 50, "1048576 GB"}, {-1, "17179869184 GB"},  // taken as unsigned
  };
  for (const auto& [value, text] : sizes) EXPECT_EQ(FormatByteSize(value), text) << value;

  struct Case {
    uint64_t Value;
    // 0 counts in steps of 1000; 1 and 2 count in steps of 1024, with and without the "i" in the
    // unit.
    int32_t System;
    // Decimal places, ignored while the value is below the first unit: 999 with 2 digits gives
    // "999 ", with the space kept.
    int32_t Digits;
    const char* Text;
  };
  const Case cases[] = {
      {999, 0, 2, "999 "},
      {1000, 0, 2, "1.00 k"},
      {1023, 1, 2, "1023 "},
      {1024, 1, 1, "1.0 Ki"},
      {1536, 2, 0, "2 K"},
      {1500000, 0, 3, "1.500 M"},
      {3ull << 40, 1, 2, "3.00 Ti"},
      {999999999999999999ull, 0, 1, "1000.0 P"},  // the largest unit is the fifth
      {1000000000000000000ull, 0, 2, ""},          // from the sixth unit on, no text
      {1ull << 60, 2, 2, ""},
      {UINT64_MAX, 1, 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.Value, c.System, c.Digits), c.Text) << c.Value;
  EXPECT_THROW(FormatBytes(1, 3, 2), Exception);
}

TEST(Utilities, UnixTime) {
  // Day 25569 is 1 January 1970 counted from 30 December 1899; a day and a half later makes 129600
  // seconds.
  EXPECT_EQ(DateTimeToUnixSeconds(25569.0), 0);
  EXPECT_EQ(DateTimeToUnixSeconds(25570.5), 129600);
  // Fractions round to the nearest second: 400 ms are dropped, 600 ms add one.
  EXPECT_EQ(DateTimeToUnixSeconds(EncodeDateTime(2024, 2, 29, 12, 0, 0, 400)), 1709208000);
  EXPECT_EQ(DateTimeToUnixSeconds(EncodeDateTime(2024, 2, 29, 12, 0, 0, 600)), 1709208001);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // Berlin is one hour ahead of UTC in winter and two in summer. The tolerance is in days, roughly
  // 86 microseconds.
  EXPECT_NEAR(UnixToLocalDateTime(0), EncodeDateTime(1970, 1, 1, 1), 1e-9);
  EXPECT_NEAR(UnixToLocalDateTime(1719792000), EncodeDateTime(2024, 7, 1, 2), 1e-9);  // summer time
}

TEST(Utilities, FileVersionInfo) {
  testing::TTempDir dir;
  testing::TPeFixture fixture;
  fixture.Strings = {{u"CompanyName", u"Orvanta"},     {u"ProductName", u"Quillane"},
                     {u"FileVersion", u"9.0.0.123"},   {u"ProductVersion", u"9.0"},
                     {u"LegalCopyright", u"(c) 2024"}, {u"Comments", u"none"}};
  testing::WritePeFile(dir / "a.exe", fixture);
  TFileVersionInfo info = ReadFileVersionInfo(dir / "a.exe");
  EXPECT_EQ(info.Caption, "Quillane 9.0");
  EXPECT_EQ(info.CompanyName, "Orvanta");
  EXPECT_EQ(info.LegalCopyright, "(c) 2024");
  EXPECT_EQ(info.Comments, "none");
  EXPECT_EQ(info.ShortVersion, "9.0");
  EXPECT_EQ(info.Build, "123");

  // Only the table of 0409 with code page 04E4 is read.
  fixture.Table = "040904B0";
  testing::WritePeFile(dir / "b.exe", fixture);
  info = ReadFileVersionInfo(dir / "b.exe");
  EXPECT_EQ(info.ProductName, "");
  // The caption joins name and version with a space, and that space remains when both are empty.
  EXPECT_EQ(info.Caption, " ");
  // A missing file gives the same blank result instead of an exception.
  info = ReadFileVersionInfo(dir / "missing.exe");
  EXPECT_EQ(info.Caption, " ");
  EXPECT_EQ(info.ShortVersion, "");

  const std::pair<const char*, std::pair<const char*, const char*>> versions[] = {
      {"9.0.0.123", {"9.0", "123"}}, {"9.0.2.5", {"9.0.2", "5"}}, {"9.1", {"9.1", ""}},
      {"9", {"9", ""}},              {"", {"", ""}},
  };
  for (const auto& [version, expected] : versions) {
    std::string shortVersion, build;
    SplitFileVersion(version, shortVersion, build);
    EXPECT_EQ(shortVersion, expected.first) << version;
    EXPECT_EQ(build, expected.second) << version;
  }

  // The program itself carries no version resource: the build's version.
  const TFileVersionInfo& program = ProgramFileVersionInfo();
  EXPECT_EQ(program.FileVersion, TSystemUtils::AppVersion());
  // A literal, so it has to change along with the program's version.
  EXPECT_EQ(program.ShortVersion, "9.0");
  EXPECT_EQ(program.Caption, "Quillane " + TSystemUtils::AppVersion());
}

TEST(Utilities, WebLinks) {
  const std::string query = "?plt=other&prod=qv&ver=" + TSystemUtils::AppVersion();
  EXPECT_EQ(WebLinkAddress(0, false), "https://www.orvanta.com/");
  EXPECT_EQ(WebLinkAddress(1, true), "https://www.orvanta.com/support" + query);
  EXPECT_EQ(WebLinkAddress(7, false), "https://forum.orvanta.com/");
  EXPECT_EQ(WebLinkAddress(11, false), "https://www.orvanta.com/Letterloom/manual9/");
  // The mail address takes no query, even when one is asked for.
  EXPECT_EQ(WebLinkAddress(13, true), "mailto:support@orvanta.com");
  // Page numbers without a link of their own fall back to page 0, negative ones included.
  for (int32_t page : {-1, 3, 4, 8, 14, INT32_MAX}) EXPECT_EQ(WebLinkAddress(page, false), WebLinkAddress(0, false));

  std::vector<std::string> opened;
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    opened.push_back(aProgram + " " + aArgs.at(0));
    // OpenWebLink must pass this result on, so false is expected from it below.
    return false;
  });
  EXPECT_FALSE(OpenWebLink(1, true));
  EXPECT_EQ(opened, std::vector<std::string>{"xdg-open https://www.orvanta.com/support" + query});
  // The hook refers to a local vector and must be gone before the test returns.
  SetLaunchHook(nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
