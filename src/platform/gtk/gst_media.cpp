// GStreamer media control and MCI service (first version: silent).
#include "gst_media.h"

#include <string>

namespace lumo {
namespace {

class SilentMovie : public CActiveMovie3 {
 public:
  void SetFileName(const std::string&) override {}
  void SetAutoStart(bool) override {}
  void SetPlayCount(int) override {}
  void SetVolume(int) override {}
  void Run() override {}
  void Pause() override {}
  void Stop() override {}
};

class SilentMci : public IMci {
 public:
  MCIERROR SendCommand(MCIDEVICEID, unsigned, std::uint32_t, void*) override { return MCIERR_INVALID_DEVICE_ID; }
  bool GetErrorString(MCIERROR, std::string& text) override {
    text.clear();
    return false;
  }
};

}  // namespace

std::unique_ptr<CActiveMovie3> CreateGstActiveMovie() { return std::make_unique<SilentMovie>(); }

IMci& GstMci() {
  static SilentMci mci;
  return mci;
}

}  // namespace lumo
