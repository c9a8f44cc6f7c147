/*
 * Turns method calls into MCI commands for one device. Each method fills the parameter block of
 * its command and hands it to Send, which adds the stored device number and passes it to the
 * platform's MCI. An open must succeed first, since it supplies the number that the later commands
 * carry. Errors come back as return codes, and GetStatus hands back the queried value instead.
 */
#include "media/mci_device.h"

#include "framework/platform.h"
#include "framework/window.h"
#include "media/mci_error.h"

namespace lumo {

// Every command of the device passes here: the code of a failing command is kept as the last
// error and, when error reporting is on, shown in a box.
MCIERROR CMciDevice::Send(unsigned command, std::uint32_t flags, void* params) {
  // With no platform there is nothing to send to; this early exit neither changes the last error
  // nor shows a box.
  if (!HasPlatform()) return MCIERR_INTERNAL;
  MCIERROR result = Platform().Mci().SendCommand(deviceId_, command, flags, params);
  if (result == 0) return 0;
  // A success returns before this, so LastError() gives the latest failure, not the outcome of the
  // latest command.
  lastError_ = result;
  if (reportErrors_ != 0) ShowMciError(result, MciErrorBox::Alert);
  return result;
}

MCIERROR CMciDevice::Open(const std::string& deviceType, bool shareable) {
  MCI_OPEN_PARMS params;
  params.lpstrDeviceType = deviceType;
  std::uint32_t flags = MCI_OPEN_TYPE | MCI_WAIT;
  if (shareable) flags |= MCI_OPEN_SHAREABLE;
  MCIERROR result = Send(MCI_OPEN, flags, &params);
  // A failed open leaves the earlier number in place.
  if (result == 0) deviceId_ = params.wDeviceID;
  return result;
}

MCIERROR CMciDevice::OpenByTypeId(std::uint32_t typeId, bool shareable) {
  MCI_OPEN_PARMS params;
  params.deviceTypeId = typeId;
  std::uint32_t flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_WAIT;
  if (shareable) flags |= MCI_OPEN_SHAREABLE;
  MCIERROR result = Send(MCI_OPEN, flags, &params);
  if (result == 0) deviceId_ = params.wDeviceID;
  return result;
}

MCIERROR CMciDevice::Close() {
  MCI_GENERIC_PARMS params;
  params.dwCallback = notifyWindow_;
  return Send(MCI_CLOSE, 0, &params);
}

std::uintptr_t CMciDevice::GetStatus(std::uint32_t item) {
  MCI_STATUS_PARMS params;
  params.dwCallback = notifyWindow_;
  params.dwItem = item;
  Send(MCI_STATUS, MCI_STATUS_ITEM, &params);
  return params.dwReturn;
}

std::uintptr_t CMciDevice::GetMode() { return GetStatus(MCI_STATUS_MODE); }

MCIERROR CMciDevice::GetInfo(std::uint32_t flags, char* buffer, std::uint32_t size) {
  MCI_INFO_PARMS params;
  params.dwCallback = notifyWindow_;
  params.lpstrReturn = buffer;
  params.dwRetSize = size;
  return Send(MCI_INFO, flags, &params);
}

MCIERROR CMciDevice::Play(bool notify) {
  MCI_PLAY_PARMS params;
  // The window matters only together with MCI_NOTIFY, so both depend on the same argument.
  if (notify) params.dwCallback = notifyWindow_;
  return Send(MCI_PLAY, notify ? MCI_NOTIFY : 0, &params);
}

MCIERROR CMciDevice::Stop() {
  MCI_GENERIC_PARMS params;
  params.dwCallback = notifyWindow_;
  return Send(MCI_STOP, 0, &params);
}

// The string is a file name here but a device type in the base class, so a caller holding a
// CMciDevice must know which object it has.
MCIERROR CMciSequencer::Open(const std::string& fileName, bool shareable) {
  MCI_OPEN_PARMS params;
  params.deviceTypeId = MCI_DEVTYPE_SEQUENCER;
  params.lpstrElementName = fileName;
  std::uint32_t flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAIT;
  if (shareable) flags |= MCI_OPEN_SHAREABLE;
  MCIERROR result = Send(MCI_OPEN, flags, &params);
  if (result == 0) deviceId_ = params.wDeviceID;
  return result;
}

}  // namespace lumo
