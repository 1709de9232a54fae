/*
 * Answers the color-folder question from the root's folder tree and keeps device-to-profile
 * associations in the local-machine registry, one key per device. Associating and disassociating
 * read the current list through associatedColorProfiles, change it in memory and write the whole
 * list back through store.
 */
#include "platform/os/color_management.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/errors.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"

namespace q7310::os {

std::optional<std::string> getColorDirectory() {
  std::error_code error;
  if (!std::filesystem::is_directory(folderPath(Folder::Color), error)) {
    setLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  return windowsFolder(Folder::Color);
}

namespace {

// One key per device; its "Profiles" value lists the file names, default
// first, separated by semicolons (a character no file name here holds).
constexpr const char* kAssociations = "SYSTEM\\ColorProfileAssociations\\";
constexpr const char* kProfilesValue = "Profiles";

// Rejects separators, ';' and dot names, so a device name cannot reach another key and a profile
// name cannot break the stored list.
bool plainName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/;:") == std::string_view::npos && name != "." && name != "..";
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are dropped: "a;;b;" gives a and b, and an empty value gives none; start reaching
  // size()+1 ends the loop.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool store(std::string_view deviceName, const std::vector<std::string>& profiles) {
  auto key = RegistryKey::create(RegistryRoot::LocalMachine, kAssociations + std::string(deviceName));
  std::string list;
  // ';' goes only between entries, so an empty list stores an empty string, which split reads back
  // as no profiles.
  for (const std::string& p : profiles) list += (list.empty() ? "" : ";") + p;
  if (!key || !key->writeString(kProfilesValue, list)) {
    setLastError(kErrorWriteFault);
    return false;
  }
  return true;
}

}  // namespace

bool associateColorProfileWithDevice(std::string_view profileFile, std::string_view deviceName) {
  if (!plainName(profileFile) || !plainName(deviceName)) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<std::string> profiles = associatedColorProfiles(deviceName);
  for (const std::string& p : profiles) {
    // Matching ignores case, so a name already listed in another case succeeds without storing and
    // keeps its position.
    if (equalsIgnoreCase(p, profileFile)) return true;
  }
  profiles.emplace_back(profileFile);
  return store(deviceName, profiles);
}

bool disassociateColorProfileFromDevice(std::string_view profileFile, std::string_view deviceName) {
  if (!plainName(profileFile) || !plainName(deviceName)) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  std::vector<std::string> profiles = associatedColorProfiles(deviceName);
  // A name not listed still rewrites the key, so false here means only that storing failed.
  std::erase_if(profiles, [&](const std::string& p) { return equalsIgnoreCase(p, profileFile); });
  return store(deviceName, profiles);
}

std::vector<std::string> associatedColorProfiles(std::string_view deviceName) {
  if (!plainName(deviceName)) return {};
  auto key = RegistryKey::open(RegistryRoot::LocalMachine, kAssociations + std::string(deviceName));
  if (!key) return {};
  auto list = key->readString(kProfilesValue);
  return list ? split(*list) : std::vector<std::string>{};
}

}  // namespace q7310::os
