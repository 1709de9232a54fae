// The operating system's color management, as far as the package asks it:
// where color profiles are installed, and which profile belongs to a device
// (the profile the system's color matching converts a printer's pages to).
// The stand-in answers from the root's color folder (Folder::Color) and keeps
// the associations in the registry; nothing blocks beyond the file system.
// Programs reach the directory through the system library "mscms.dll"
// (GetColorDirectoryA), which answers this.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/api.h"

namespace q7310::os {

// The question "GetColorDirectory" for the local machine: the Windows path of
// the color folder ("C:\Windows\System32\spool\drivers\color"), nullopt with
// kErrorPathNotFound when the root has no such folder.
Q7310_OS_API std::optional<std::string> getColorDirectory();

// Associates a profile (its file name in the color folder) with a device (a
// printer's name); the device's first profile is its default. False with
// kErrorInvalidParameter for an empty or path-like name, kErrorWriteFault
// when the association cannot be stored.
Q7310_OS_API bool associateColorProfileWithDevice(std::string_view profileFile, std::string_view deviceName);
Q7310_OS_API bool disassociateColorProfileFromDevice(std::string_view profileFile, std::string_view deviceName);
// The device's profiles, its default first; empty when none is associated.
Q7310_OS_API std::vector<std::string> associatedColorProfiles(std::string_view deviceName);

}  // namespace q7310::os
