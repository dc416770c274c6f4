// The scanner layer over a stand-in device, and over SANE's own "test"
// backend where it is installed.
#include "platform/sane_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/temp_dir.h"
#include "support/settled_sane.h"

#include <dlfcn.h>

// SANE's test backend keeps its read buffer when a scan ends early; it
// stays loaded (so that the leak check can name it) and is left out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test\n"; }

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// One device with a string, a fixed and an integer option, which delivers
// the frame it is given in blocks of at most 7 bytes.
class TFakeSane : public ISaneApi {
 public:
  // The descriptors follow SANE's field order: name, title, description, type, unit, size,
  // capabilities, constraint type and constraint. Their index is the option number that
  // ControlOption receives.
  TFakeSane() {
    // SANE reserves option 0 for the number of options. It can be read but not set, hence the
    // missing SOFT_SELECT.
    fOptions[0] = {"", "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT,
                   SANE_CONSTRAINT_NONE, {}};
    // The 16 bytes include the terminating zero, so the longest mode that fits has 15 characters.
    fOptions[1] = {"mode", "", "", SANE_TYPE_STRING, SANE_UNIT_NONE, 16, SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
                   SANE_CONSTRAINT_NONE, {}};
    fOptions[2] = {"resolution", "", "", SANE_TYPE_FIXED, SANE_UNIT_DPI, sizeof(SANE_Word),
                   SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {}};
    // The option is settable by its kind but inactive at present, which lets a test tell "cannot
    // be set now" from "no such option".
    fOptions[3] = {"inactive", "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word),
                   SANE_CAP_SOFT_SELECT | SANE_CAP_INACTIVE, SANE_CONSTRAINT_NONE, {}};
  }
  // Handed out unchanged by GetParameters. Set it together with Data before scanning, as nothing
  // here checks that the two agree.
  SANE_Parameters Parameters{};
  std::vector<uint8_t> Data;
  SANE_Status StartStatus = SANE_STATUS_GOOD;
  SANE_Status ReadStatus = SANE_STATUS_GOOD;  // after the first block
  std::string Mode;
  double Resolution = 0;
  // The three counters let tests check that scans are ended and that library start and stop are
  // balanced.
  int Cancels = 0;
  int Inits = 0;
  int Exits = 0;

  SANE_Status Init() override { ++Inits; return SANE_STATUS_GOOD; }
  void Exit() override { ++Exits; }
  SANE_Status GetDevices(const SANE_Device*** aList) override {
    *aList = fList;
    return SANE_STATUS_GOOD;
  }
  SANE_Status Open(const std::string& aName, SANE_Handle* aHandle) override {
    // The fake serves as its own handle. The other methods ignore the handle they get, which is
    // enough with a single device.
    if (aName != "fake:0") return SANE_STATUS_INVAL;
    *aHandle = this;
    return SANE_STATUS_GOOD;
  }
  void Close(SANE_Handle) override {}
  const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle, SANE_Int aOption) override {
    // Null for a number out of range is SANE's own way to say that there is no such option.
    return aOption >= 0 && aOption < 4 ? &fOptions[aOption] : nullptr;
  }
  SANE_Status ControlOption(SANE_Handle, SANE_Int aOption, SANE_Action aAction, void* aValue, SANE_Int*) override {
    // The count includes option 0 itself, so the valid numbers are 0 to 3.
    if (aOption == 0 && aAction == SANE_ACTION_GET_VALUE) {
      *static_cast<SANE_Int*>(aValue) = 4;
      return SANE_STATUS_GOOD;
    }
    if (aAction != SANE_ACTION_SET_VALUE) return SANE_STATUS_UNSUPPORTED;
    if (aOption == 1) Mode = static_cast<const char*>(aValue);
    // SANE_Fixed carries 16 fraction bits: 300 arrives as 300 * 65536 = 19660800 and is turned
    // back into 300.0.
    if (aOption == 2) Resolution = SANE_UNFIX(*static_cast<SANE_Word*>(aValue));
    // The mode is stored before the status is chosen. Once it is "Refused", setting any other
    // option fails too, until another mode is set.
    return Mode == "Refused" ? SANE_STATUS_INVAL : SANE_STATUS_GOOD;
  }
  SANE_Status Start(SANE_Handle) override {
    // Starting rewinds the data, so a further scan delivers the same frame again.
    fRead = 0;
    return StartStatus;
  }
  SANE_Status GetParameters(SANE_Handle, SANE_Parameters* aParameters) override {
    *aParameters = Parameters;
    return SANE_STATUS_GOOD;
  }
  SANE_Status Read(SANE_Handle, SANE_Byte* aData, SANE_Int aMaxLength, SANE_Int* aLength) override {
    *aLength = 0;
    // A failure shows only after one block has been delivered, so the scanner layer already holds
    // part of an image when it strikes. This test comes before the one for the end of data, so a
    // set ReadStatus wins over EOF.
    if (fRead > 0 && ReadStatus != SANE_STATUS_GOOD) return ReadStatus;
    if (fRead >= Data.size()) return SANE_STATUS_EOF;
    // The small blocks ignore line and pixel borders: a frame of 20 bytes with lines of 10 arrives
    // as 7, 7 and 6 bytes, given room for 7. The reader has to join the pieces.
    const size_t n = std::min<size_t>({7, static_cast<size_t>(aMaxLength), Data.size() - fRead});
    std::memcpy(aData, Data.data() + fRead, n);
    fRead += n;
    *aLength = static_cast<SANE_Int>(n);
    return SANE_STATUS_GOOD;
  }
  void Cancel(SANE_Handle) override { ++Cancels; }
  // The texts come from the real library, so the messages expected below are SANE's own wording.
  std::string StatusText(SANE_Status aStatus) override { return sane_strstatus(aStatus); }

 private:
  SANE_Option_Descriptor fOptions[4];
  SANE_Device fDevice{"fake:0", "Acme", "Page Scanner", "flatbed scanner"};
  // Ended by a null pointer, as SANE's device lists are.
  const SANE_Device* fList[2] = {&fDevice, nullptr};
  size_t fRead = 0;
};

// Turns the outcome of a call into text that can be compared. Only ESaneError is caught; an
// exception of another type passes through and fails the test.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const ESaneError& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(SaneScanner, DevicesOptionsAndTheLibraryLifetime) {
  auto fake = std::make_shared<TFakeSane>();
  {
    // The inner scope destroys the scanner, so that Exit has been called before the counters are
    // checked.
    TSaneScanner scanner(fake);
    const std::vector<TSaneDevice> devices = scanner.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, "fake:0");
    EXPECT_EQ(devices[0].Model, "Page Scanner");
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("mode", "Color"); }), "No scanner is open");
    EXPECT_EQ(MessageOf([&] { scanner.Open("other:1"); }), "Invalid argument");
    scanner.Open("fake:0");
    scanner.SetOption("mode", "Color");
    scanner.SetOption("resolution", "300");
    EXPECT_EQ(fake->Mode, "Color");
    EXPECT_DOUBLE_EQ(fake->Resolution, 300);
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("gamma", "1"); }), "The scanner has no option \"gamma\"");
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("inactive", "1"); }),
              "The scanner option \"inactive\" cannot be set now");
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("resolution", "high"); }),
              "\"high\" is no value of the scanner option \"resolution\"");
    // Sixteen characters need 17 bytes with the terminating zero, one more than the option's size.
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("mode", std::string(16, 'x')); }),
              "\"xxxxxxxxxxxxxxxx\" is too long for the scanner option \"mode\"");
    // Has to stay the last option set here, because the fake refuses everything while its mode is
    // "Refused".
    EXPECT_EQ(MessageOf([&] { scanner.SetOption("mode", "Refused"); }), "Invalid argument");
  }
  // Listing, a failed open and a successful one share a single start of the library, matched by
  // one Exit.
  EXPECT_EQ(fake->Inits, 1);
  EXPECT_EQ(fake->Exits, 1);
}

TEST(SaneScanner, FramesBecomeBitmaps) {
  struct TCase {
    const char* Name;
    SANE_Frame Format;
    int Depth;
    int BytesPerLine;  // wider than the pixels need: the padding is skipped
    std::vector<uint8_t> Data;
    std::vector<TColor32> Pixels;  // 3 x 2
  };
  // Pixels are 0xAARRGGBB with full alpha, and the stray 9s at the line ends are padding. In line
  // art a set bit is black, highest bit first: 0xA0 is 101 in its top three bits and gives black,
  // white, black; 0x40 is 010 and gives the reverse.
  const TCase cases[] = {
      {"rgb", SANE_FRAME_RGB, 8, 10,
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9},
       {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF010203u, 0xFF040506u, 0xFF070809u}},
      {"grey", SANE_FRAME_GRAY, 8, 4, {0, 128, 255, 9, 10, 20, 30, 9},
       {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFF0A0A0Au, 0xFF141414u, 0xFF1E1E1Eu}},
      {"line art", SANE_FRAME_GRAY, 1, 1, {0xA0, 0x40},
       {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}},
  };
  for (const TCase& c : cases) {
    auto fake = std::make_shared<TFakeSane>();
    // SANE's order is format, last frame, bytes per line, pixels per line, lines and depth.
    fake->Parameters = {c.Format, SANE_TRUE, c.BytesPerLine, 3, 2, c.Depth};
    fake->Data = c.Data;
    TSaneScanner scanner(fake);
    scanner.Open("fake:0");
    TBitmap32 bitmap;
    int blocks = 0;
    // The callback counts its calls and returns true, which lets the scan go on.
    ASSERT_TRUE(scanner.Scan(bitmap, [&] { return ++blocks > 0; })) << c.Name;
    ASSERT_EQ(bitmap.Width(), 3) << c.Name;
    ASSERT_EQ(bitmap.Height(), 2) << c.Name;
    // The expected pixels run row by row: index 4 is column 1 of row 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitmap.Pixel(i % 3, i / 3), c.Pixels[static_cast<size_t>(i)]) << c.Name << i;
    EXPECT_GT(blocks, 0);
    // A scan that runs to its end is closed with a cancel as well, as SANE asks for once the last
    // frame is read.
    EXPECT_EQ(fake->Cancels, 1) << c.Name;
  }
}

TEST(SaneScanner, CancelsAndFailuresLeaveTheBitmap) {
  struct TCase {
    const char* Name;
    SANE_Frame Format;
    int Depth;
    SANE_Status Start;
    SANE_Status Read;
    bool UserCancels;
    std::string Error;  // empty: a cancel
  };
  // After the name come format, depth, the status of Start, the status after the first block,
  // whether the user cancels, and the message. Cancels have an empty message because they are no
  // errors.
  const TCase cases[] = {
      {"cancelled at start", SANE_FRAME_GRAY, 8, SANE_STATUS_CANCELLED, SANE_STATUS_GOOD, false, ""},
      {"cancelled by the device", SANE_FRAME_GRAY, 8, SANE_STATUS_GOOD, SANE_STATUS_CANCELLED, false, ""},
      {"cancelled by the user", SANE_FRAME_GRAY, 8, SANE_STATUS_GOOD, SANE_STATUS_GOOD, true, ""},
      {"jammed", SANE_FRAME_GRAY, 8, SANE_STATUS_JAMMED, SANE_STATUS_GOOD, false, "Document feeder jammed"},
      {"i/o", SANE_FRAME_GRAY, 8, SANE_STATUS_GOOD, SANE_STATUS_IO_ERROR, false, "Error during device I/O"},
      {"16-bit", SANE_FRAME_GRAY, 16, SANE_STATUS_GOOD, SANE_STATUS_GOOD, false,
       "The scanner delivers an image format that cannot be read"},
      {"red pass", SANE_FRAME_RED, 8, SANE_STATUS_GOOD, SANE_STATUS_GOOD, false,
       "The scanner delivers an image format that cannot be read"},
  };
  for (const TCase& c : cases) {
    auto fake = std::make_shared<TFakeSane>();
    // The frame is 6 by 4 pixels. At 8 bits that is 6 bytes a line and 24 in all, at 16 bits 12
    // and 48, so the 48 bytes below are enough for either.
    fake->Parameters = {c.Format, SANE_TRUE, 6 * c.Depth / 8, 6, 4, c.Depth};
    fake->Data.assign(48, 7);
    fake->StartStatus = c.Start;
    fake->ReadStatus = c.Read;
    TSaneScanner scanner(fake);
    scanner.Open("fake:0");
    // The size differs from the frame's 6 by 4, so a width of 2 afterwards shows that the bitmap
    // was not replaced.
    TBitmap32 bitmap(2, 2);
    // Starts as true, so the false expected for a cancel can only have come from Scan.
    bool scanned = true;
    const std::string error =
        MessageOf([&] { scanned = scanner.Scan(bitmap, [&] { return !c.UserCancels; }); });
    if (c.Error.empty()) {
      EXPECT_EQ(error, "no exception") << c.Name;
      EXPECT_FALSE(scanned) << c.Name;
    } else {
      EXPECT_EQ(error, c.Error) << c.Name;
    }
    EXPECT_EQ(bitmap.Width(), 2) << c.Name;
    // Holds for all the cases, even when Start itself failed or the format was turned down.
    EXPECT_EQ(fake->Cancels, 1) << c.Name;
  }
}

// SANE's own test backend, switched on by a configuration of our own.
TEST(SaneScanner, TheTestBackend) {
  if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1")) GTEST_SKIP() << "no test backend";
  ::dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
  testing::TTempDir config;
  // The configuration names the test backend alone, so no real scanner is searched for. It must be
  // in place before the scanner starts the library.
  config.Write("dll.conf", "test\n");
  ::setenv("SANE_CONFIG_DIR", config.Path().c_str(), 1);
  {
    TSaneScanner scanner(std::make_shared<testing::TSettledSane>());
    bool found = false;
    for (const TSaneDevice& device : scanner.Devices()) found = found || device.Name == "test:0";
    ASSERT_TRUE(found);
    scanner.Open("test:0");
    scanner.SetOption("mode", "Color");
    scanner.SetOption("resolution", "300");
    TBitmap32 page;
    ASSERT_TRUE(scanner.Scan(page));
    // At 300 dots per inch, 944 by 1181 pixels is about 80 by 100 mm: 80 / 25.4 * 300 = 944.9 and
    // 100 / 25.4 * 300 = 1181.1, both cut to whole pixels.
    EXPECT_EQ(page.Width(), 944);
    EXPECT_EQ(page.Height(), 1181);
    // The backend now reports this status when it is read. The setting lasts until it is changed,
    // so the same open device serves the failing and then the cancelled scan.
    scanner.SetOption("read-return-value", "SANE_STATUS_IO_ERROR");
    EXPECT_EQ(MessageOf([&] { scanner.Scan(page); }), "Error during device I/O");
    scanner.SetOption("read-return-value", "SANE_STATUS_CANCELLED");
    EXPECT_FALSE(scanner.Scan(page));
  }
  ::unsetenv("SANE_CONFIG_DIR");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
