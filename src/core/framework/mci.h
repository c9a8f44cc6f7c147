// A small Media Control Interface: devices opened on a file or a device type, driven by
// numbered commands with parameter blocks, answering MCI error codes, and posting
// MM_MCINOTIFY to a window when a notifying command ends. The GTK platform implements it on
// GStreamer; the sound player and the sequencer channel are written against it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/win_types.h"

namespace lumo {

using MCIERROR = std::uint32_t;
using MCIDEVICEID = std::uint32_t;

// Commands.
constexpr unsigned MCI_OPEN = 0x0803;
constexpr unsigned MCI_CLOSE = 0x0804;
constexpr unsigned MCI_PLAY = 0x0806;
constexpr unsigned MCI_STOP = 0x0808;
constexpr unsigned MCI_INFO = 0x080A;
constexpr unsigned MCI_STATUS = 0x0814;

// Flags.
constexpr std::uint32_t MCI_NOTIFY = 0x00000001;
constexpr std::uint32_t MCI_WAIT = 0x00000002;
constexpr std::uint32_t MCI_OPEN_SHAREABLE = 0x00000100;
constexpr std::uint32_t MCI_OPEN_ELEMENT = 0x00000200;
constexpr std::uint32_t MCI_OPEN_TYPE_ID = 0x00001000;
constexpr std::uint32_t MCI_OPEN_TYPE = 0x00002000;
constexpr std::uint32_t MCI_STATUS_ITEM = 0x00000100;
constexpr std::uint32_t MCI_INFO_PRODUCT = 0x00000100;
constexpr std::uint32_t MCI_INFO_FILE = 0x00000200;

// Status items.
constexpr std::uint32_t MCI_STATUS_LENGTH = 1;    // milliseconds
constexpr std::uint32_t MCI_STATUS_POSITION = 2;  // milliseconds
constexpr std::uint32_t MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr std::uint32_t MCI_STATUS_MODE = 4;
constexpr std::uint32_t MCI_STATUS_READY = 7;

// Modes answered for MCI_STATUS_MODE.
constexpr std::uintptr_t MCI_MODE_NOT_READY = 524;
constexpr std::uintptr_t MCI_MODE_STOP = 525;
constexpr std::uintptr_t MCI_MODE_PLAY = 526;
constexpr std::uintptr_t MCI_MODE_PAUSE = 529;

// Device type numbers.
constexpr std::uint32_t MCI_DEVTYPE_WAVEFORM_AUDIO = 522;
constexpr std::uint32_t MCI_DEVTYPE_SEQUENCER = 523;

// Notification codes (first parameter of MM_MCINOTIFY).
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
constexpr WPARAM MCI_NOTIFY_FAILURE = 8;

// Error codes.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_INTERNAL = MCIERR_BASE + 21;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_SEQ_NOMIDIPRESENT = MCIERR_BASE + 87;
constexpr MCIERROR MCIERR_FILE_READ = MCIERR_BASE + 92;

struct MCI_GENERIC_PARMS {
  HWND dwCallback = 0;
};

struct MCI_OPEN_PARMS {
  HWND dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;       // set by a successful open
  std::string lpstrDeviceType;     // a device type name (MCI_OPEN_TYPE)
  std::uint32_t deviceTypeId = 0;  // a device type number (MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID)
  std::string lpstrElementName;    // the file (MCI_OPEN_ELEMENT)
  std::string lpstrAlias;
};

struct MCI_PLAY_PARMS {
  HWND dwCallback = 0;
  std::uint32_t dwFrom = 0;
  std::uint32_t dwTo = 0;
};

struct MCI_STATUS_PARMS {
  HWND dwCallback = 0;
  std::uintptr_t dwReturn = 0;
  std::uint32_t dwItem = 0;
  std::uint32_t dwTrack = 0;
};

struct MCI_INFO_PARMS {
  HWND dwCallback = 0;
  char* lpstrReturn = nullptr;
  std::uint32_t dwRetSize = 0;
};

class IMci {
 public:
  virtual ~IMci() = default;
  // mciSendCommand: `params` points to the block that belongs to `command` (or is null).
  virtual MCIERROR SendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) = 0;
  // mciGetErrorString: false for a code it does not know.
  virtual bool GetErrorString(MCIERROR error, std::string& text) = 0;
};

}  // namespace lumo
