// The scanner layer: lists the SANE devices, opens one, sets its options by
// name and reads one page image (8-bit colour or grey, or 1-bit line art)
// into a 32-bit bitmap. The library is reached through a small interface so
// that tests can stand in for a device.
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap32.h"
#include "platform/image_codecs.h"
#include "rtl/exception.h"

namespace quillane {

// A failing SANE call; the message is the library's text for its status.
QUILLANE_EXCEPTION(ESaneError, Exception);

struct TSaneDevice {
  std::string Name;
  std::string Vendor;
  std::string Model;
  std::string Type;
};

// The SANE calls the layer makes.
class ISaneApi {
 public:
  virtual ~ISaneApi() = default;
  virtual SANE_Status Init() = 0;
  virtual void Exit() = 0;
  virtual SANE_Status GetDevices(const SANE_Device*** aList) = 0;
  virtual SANE_Status Open(const std::string& aName, SANE_Handle* aHandle) = 0;
  virtual void Close(SANE_Handle aHandle) = 0;
  virtual const SANE_Option_Descriptor* GetOptionDescriptor(SANE_Handle aHandle, SANE_Int aOption) = 0;
  virtual SANE_Status ControlOption(SANE_Handle aHandle, SANE_Int aOption, SANE_Action aAction, void* aValue,
                                    SANE_Int* aInfo) = 0;
  virtual SANE_Status Start(SANE_Handle aHandle) = 0;
  virtual SANE_Status GetParameters(SANE_Handle aHandle, SANE_Parameters* aParameters) = 0;
  virtual SANE_Status Read(SANE_Handle aHandle, SANE_Byte* aData, SANE_Int aMaxLength, SANE_Int* aLength) = 0;
  virtual void Cancel(SANE_Handle aHandle) = 0;
  virtual std::string StatusText(SANE_Status aStatus) = 0;
};

// The installed libsane.
std::shared_ptr<ISaneApi> SystemSaneApi();

class TSaneScanner {
 public:
  explicit TSaneScanner(std::shared_ptr<ISaneApi> aApi = SystemSaneApi());
  ~TSaneScanner();
  TSaneScanner(const TSaneScanner&) = delete;
  TSaneScanner& operator=(const TSaneScanner&) = delete;

  std::vector<TSaneDevice> Devices();
  // Closes any open device first.
  void Open(const std::string& aName);
  void Close();
  bool IsOpen() const { return fHandle != nullptr; }
  // Sets an option by its name: numbers for integer and fixed options,
  // "true"/"false" (or 1/0) for switches, text for strings. Unknown or
  // inactive options and values the device refuses raise.
  void SetOption(const std::string& aName, const std::string& aValue);
  // Reads one image. aBetweenBlocks runs after every block read and may
  // return false to cancel. False when the scan was cancelled (by the user
  // or the device); aBitmap is then unchanged.
  bool Scan(TBitmap32& aBitmap, const std::function<bool()>& aBetweenBlocks = {});

 private:
  [[noreturn]] void Raise(SANE_Status aStatus);

  std::shared_ptr<ISaneApi> fApi;
  SANE_Handle fHandle = nullptr;
};

}  // namespace quillane
