/*
 * Drives a SANE scanner through the ISaneApi interface and turns its raw data into a 32-bit
 * bitmap. TSaneScanner initializes the library when constructed and shuts it down when destroyed;
 * between the two it holds at most one open device in fHandle. The order of use is Devices, Open,
 * SetOption as often as needed, then Scan. SetOption and Scan raise when no device is open, and
 * SANE errors become ESaneError with the library's own status text.
 */
#include "platform/sane_scanner.h"

#include <cmath>
#include <cstring>

namespace quillane {

namespace {

// Passes each call straight to the SANE library. Init asks for no version and gives no
// authorization callback; GetDevices passes SANE_FALSE for "local only", so network scanners are
// listed too.
class TSystemSaneApi : public ISaneApi {
 public:
  SANE_Status Init() override { return sane_init(nullptr, nullptr); }
  void Exit() override { sane_exit(); }
  SANE_Status GetDevices(const SANE_Device*** aList) override { return sane_get_devices(aList, SANE_FALSE); }
  SANE_Status Open(const std::string& aName, SANE_Handle* aHandle) override {
    return sane_open(aName.c_str(), aHandle);
  }
  void Close(SANE_Handle aHandle) override { sane_close(aHandle); }
  const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle aHandle, SANE_Int aOption) override {
    return sane_get_option_descriptor(aHandle, aOption);
  }
  SANE_Status ControlOption(SANE_Handle aHandle, SANE_Int aOption, SANE_Action aAction, void* aValue,
                            SANE_Int* aInfo) override {
    return sane_control_option(aHandle, aOption, aAction, aValue, aInfo);
  }
  SANE_Status Start(SANE_Handle aHandle) override { return sane_start(aHandle); }
  SANE_Status GetParameters(SANE_Handle aHandle, SANE_Parameters* aParameters) override {
    return sane_get_parameters(aHandle, aParameters);
  }
  SANE_Status Read(SANE_Handle aHandle, SANE_Byte* aData, SANE_Int aMaxLength, SANE_Int* aLength) override {
    return sane_read(aHandle, aData, aMaxLength, aLength);
  }
  void Cancel(SANE_Handle aHandle) override { sane_cancel(aHandle); }
  std::string StatusText(SANE_Status aStatus) override {
    const char* text = sane_strstatus(aStatus);
    return text != nullptr ? text : "Unknown SANE status";
  }
};

// Building a std::string from a null pointer is undefined, so null becomes the empty text.
std::string Text(const char* aText) { return aText != nullptr ? aText : ""; }

// A number as written, into an integer or fixed option's value.
bool ParseNumber(const std::string& aText, double& aValue) {
  // strtod turns an empty text into 0 and leaves end at the terminating zero, which the test below
  // would accept.
  if (aText.empty()) return false;
  char* end = nullptr;
  aValue = std::strtod(aText.c_str(), &end);
  // The whole text must be a finite number: "300" and "1e2" pass, "300dpi" and "inf" do not.
  return end != nullptr && *end == '\0' && std::isfinite(aValue);
}

}  // namespace

std::shared_ptr<ISaneApi> SystemSaneApi() { return std::make_shared<TSystemSaneApi>(); }

// When Init fails the constructor throws, so the destructor does not run and Exit is not called.
TSaneScanner::TSaneScanner(std::shared_ptr<ISaneApi> aApi) : fApi(std::move(aApi)) {
  const SANE_Status status = fApi->Init();
  if (status != SANE_STATUS_GOOD) throw ESaneError(fApi->StatusText(status));
}

// The device is closed first, while the library is still initialized.
TSaneScanner::~TSaneScanner() {
  Close();
  fApi->Exit();
}

void TSaneScanner::Raise(SANE_Status aStatus) { throw ESaneError(fApi->StatusText(aStatus)); }

std::vector<TSaneDevice> TSaneScanner::Devices() {
  const SANE_Device** list = nullptr;
  const SANE_Status status = fApi->GetDevices(&list);
  if (status != SANE_STATUS_GOOD) Raise(status);
  std::vector<TSaneDevice> devices;
  // The list ends with a null pointer. The texts are copied because SANE keeps the list only until
  // the next device query or its exit.
  for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i)
    devices.push_back({Text(list[i]->name), Text(list[i]->vendor), Text(list[i]->model), Text(list[i]->type)});
  return devices;
}

// The previous device is closed before the new one is tried, so after a failed Open no scanner is
// open.
void TSaneScanner::Open(const std::string& aName) {
  Close();
  SANE_Handle handle = nullptr;
  const SANE_Status status = fApi->Open(aName, &handle);
  if (status != SANE_STATUS_GOOD) Raise(status);
  fHandle = handle;
}

void TSaneScanner::Close() {
  if (fHandle == nullptr) return;
  fApi->Close(fHandle);
  fHandle = nullptr;
}

void TSaneScanner::SetOption(const std::string& aName, const std::string& aValue) {
  if (fHandle == nullptr) throw ESaneError("No scanner is open");
  // Option 0 holds the number of options, itself included: a count of 5 means options 1 to 4 can
  // be searched. If it cannot be read, the search is skipped and the error for an unknown option
  // follows.
  SANE_Int count = 0;
  if (fApi->ControlOption(fHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) count = 0;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* option = fApi->GetOptionDescriptor(fHandle, i);
    if (option == nullptr || option->name == nullptr || aName != option->name) continue;
    // Whether an option is active can depend on the values of others, so the order in which a
    // caller sets options matters.
    if (!SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap))
      throw ESaneError("The scanner option \"" + aName + "\" cannot be set now");
    SANE_Status status = SANE_STATUS_GOOD;
    double number = 0;
    switch (option->type) {
      case SANE_TYPE_BOOL: {
        SANE_Bool value = aValue == "true" || aValue == "1" ? SANE_TRUE : SANE_FALSE;
        if (aValue != "true" && aValue != "false" && aValue != "1" && aValue != "0")
          throw ESaneError("\"" + aValue + "\" is no value of the scanner option \"" + aName + "\"");
        status = fApi->ControlOption(fHandle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
        break;
      }
      case SANE_TYPE_INT:
      case SANE_TYPE_FIXED: {
        // The size is in bytes: 8 bytes with 4-byte words make a vector of two elements. An
        // integer option gets the rounded number, a fixed one the number times 65536, so 1.5 is
        // sent as 98304.
        if (!ParseNumber(aValue, number) || option->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
          throw ESaneError("\"" + aValue + "\" is no value of the scanner option \"" + aName + "\"");
        // Every element of a vector option takes the value.
        std::vector<SANE_Word> words(static_cast<size_t>(option->size) / sizeof(SANE_Word),
                                     option->type == SANE_TYPE_INT
                                         ? static_cast<SANE_Word>(std::lrint(number))
                                         : SANE_FIX(number));
        status = fApi->ControlOption(fHandle, i, SANE_ACTION_SET_VALUE, words.data(), nullptr);
        break;
      }
      case SANE_TYPE_STRING: {
        // The size includes the terminating zero, so a size of 8 takes at most 7 characters. The
        // buffer has the full size because the backend may write the value it accepted back into
        // it.
        if (option->size <= 0 || aValue.size() >= static_cast<size_t>(option->size))
          throw ESaneError("\"" + aValue + "\" is too long for the scanner option \"" + aName + "\"");
        std::vector<char> text(static_cast<size_t>(option->size), '\0');
        std::memcpy(text.data(), aValue.data(), aValue.size());
        status = fApi->ControlOption(fHandle, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        break;
      }
      default:
        throw ESaneError("The scanner option \"" + aName + "\" takes no value");
    }
    if (status != SANE_STATUS_GOOD) Raise(status);
    return;
  }
  throw ESaneError("The scanner has no option \"" + aName + "\"");
}

// Returns false when the device or aBetweenBlocks cancels and raises on errors. aBitmap is
// assigned only at the very end, so in both cases it keeps its old content.
bool TSaneScanner::Scan(TBitmap32& aBitmap, const std::function<bool()>& aBetweenBlocks) {
  if (fHandle == nullptr) throw ESaneError("No scanner is open");
  // Every scan ends with a cancel, which also ends an interrupted one.
  struct TCancel {
    ISaneApi& Api;
    SANE_Handle Handle;
    ~TCancel() { Api.Cancel(Handle); }
  } cancel{*fApi, fHandle};
  SANE_Status status = fApi->Start(fHandle);
  if (status == SANE_STATUS_CANCELLED) return false;
  if (status != SANE_STATUS_GOOD) Raise(status);
  SANE_Parameters p{};
  status = fApi->GetParameters(fHandle, &p);
  if (status != SANE_STATUS_GOOD) Raise(status);
  // Takes images that come in one frame only; scanners that send red, green and blue as separate
  // frames are refused by the last_frame test.
  const bool rgb = p.format == SANE_FRAME_RGB && p.depth == 8;
  const bool grey = p.format == SANE_FRAME_GRAY && (p.depth == 8 || p.depth == 1);
  if (!(rgb || grey) || !p.last_frame) throw ESaneError("The scanner delivers an image format that cannot be read");
  const int64_t width = p.pixels_per_line;
  const int64_t rowBytes = p.bytes_per_line;
  // The bytes that the pixels of a row fill: for a width of 10 that is 30 in colour, 10 in grey
  // and (10 + 7) / 8 = 2 in line art. A row may be longer than this through padding, but not
  // shorter.
  const int64_t needed = rgb ? width * 3 : p.depth == 8 ? width : (width + 7) / 8;
  if (width <= 0 || rowBytes < needed) throw ESaneError("The scanner reports an image of no size");
  std::vector<uint8_t> data;
  // SANE reports -1 lines when the length is not known in advance. The reservation only saves
  // copying and is capped at 1 GiB, whatever the scanner claims.
  if (p.lines > 0) data.reserve(static_cast<size_t>(std::min<int64_t>(int64_t{p.lines} * rowBytes, 1 << 30)));
  std::vector<SANE_Byte> block(64 * 1024);
  for (;;) {
    SANE_Int length = 0;
    status = fApi->Read(fHandle, block.data(), static_cast<SANE_Int>(block.size()), &length);
    if (status == SANE_STATUS_EOF) break;
    if (status == SANE_STATUS_CANCELLED) return false;
    if (status != SANE_STATUS_GOOD) Raise(status);
    if (length > 0) data.insert(data.end(), block.begin(), block.begin() + std::min<SANE_Int>(length, block.size()));
    // Tested after each block, so that data without end is stopped while it arrives.
    if (static_cast<uint64_t>(data.size()) / 4 > kMaxImagePixels) throw ESaneError("The scanned image is too large");
    // Leaving here runs the cancel guard, which ends the scan on the device.
    if (aBetweenBlocks && !aBetweenBlocks()) return false;
  }
  // The height comes from the bytes received and not from p.lines, which may be unknown. An
  // incomplete last row is dropped: 1050 bytes in rows of 100 give 10 rows.
  const int64_t height = static_cast<int64_t>(data.size()) / rowBytes;
  if (height <= 0) throw ESaneError("The scanner delivered no image");
  TBitmap32 image(static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = data.data() + y * rowBytes;
    TColor32* out = image.ScanLine(static_cast<int32_t>(y));
    // Runs over the pixels only and so skips padding at the end of a row. In line art the leftmost
    // pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
    for (int64_t x = 0; x < width; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      if (rgb) {
        r = row[3 * x];
        g = row[3 * x + 1];
        b = row[3 * x + 2];
      } else if (p.depth == 8) {
        r = g = b = row[x];
      } else {
        // Line art: a set bit is black.
        r = g = b = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
      }
      // Packs the pixel as opaque ARGB: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
      out[x] = 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
  }
  aBitmap = std::move(image);
  return true;
}

}  // namespace quillane
