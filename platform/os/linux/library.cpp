/*
 * Loads shared libraries by file name with dlopen and finds their symbols. A bare name is searched
 * beside a given module, then in the system folder, the Q7310_LIBRARY_PATH folders and the folder
 * of the library holding this code; a name with a path separator is looked for only in its mapped
 * folder. A symbol dlsym cannot find may still be found by name, alias or ordinal in an export
 * table the library publishes.
 */
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <cctype>
#include <system_error>

#include "platform/os/errors.h"
#include "platform/os/export_table.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace q7310::os {

namespace {

// The names a file name may have in a folder: itself, then lib<stem>.so.
std::vector<std::string> candidateNames(std::string_view fileName) {
  // Only the last extension is dropped: codec.dll gives codec.dll then libcodec.so, and a.b.c
  // gives liba.b.so.
  std::vector<std::string> names{std::string(fileName)};
  std::string stem(fileName);
  auto dot = stem.find_last_of('.');
  if (dot != std::string::npos) stem.erase(dot);
  names.push_back("lib" + stem + ".so");
  return names;
}

// Null when the library publishes no table.
const Q7310ExportTable* exportTable(void* handle) {
  return static_cast<const Q7310ExportTable*>(dlsym(handle, Q7310_EXPORT_TABLE_SYMBOL));
}

}  // namespace

fs::path platformLibraryFolder() {
  Dl_info info{};
  // dladdr on a function of this file names the shared object holding it; if that fails or cannot
  // be resolved, the current directory is used.
  if (dladdr(reinterpret_cast<void*>(&platformLibraryFolder), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code ec;
    fs::path self = fs::canonical(info.dli_fname, ec);
    if (!ec) return self.parent_path();
  }
  return fs::current_path();
}

fs::path moduleFolderOf(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  // RTLD_DL_LINKMAP also returns the module's link_map, whose empty l_name marks the main program;
  // a null or unknown address gives an empty path.
  if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  std::error_code ec;
  // The program itself has no name of its own here (the loader reports its
  // first command-line token, which need not be its path): ask the system.
  const bool program = module != nullptr && (module->l_name == nullptr || module->l_name[0] == '\0');
  fs::path self = program ? fs::read_symlink("/proc/self/exe", ec)
                          : (info.dli_fname != nullptr ? fs::canonical(info.dli_fname, ec) : fs::path{});
  return ec || self.empty() ? fs::path{} : self.parent_path();
}

std::optional<fs::path> findLibraryFile(const fs::path& folder, std::string_view fileName) {
  for (const std::string& candidate : candidateNames(fileName)) {
    if (auto found = findInFolder(folder, candidate)) return found;
  }
  return std::nullopt;
}

std::vector<fs::path> librarySearchPath() {
  std::vector<fs::path> folders{folderPath(Folder::System)};
  // Parts are split on ':' with empty ones skipped, so a:b::c adds a, b and c after the system
  // folder.
  if (const char* env = getenv("Q7310_LIBRARY_PATH"); env != nullptr) {
    std::string_view rest(env);
    while (!rest.empty()) {
      auto cut = rest.find(':');
      std::string_view part = rest.substr(0, cut);
      if (!part.empty()) folders.emplace_back(std::string(part));
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
  }
  folders.push_back(platformLibraryFolder());
  return folders;
}

std::unique_ptr<Library> Library::load(std::string_view fileName) { return loadBeside(fileName, nullptr); }

std::unique_ptr<Library> Library::loadBeside(std::string_view fileName, const void* address) {
  if (fileName.empty()) {
    setLastError(kErrorModNotFound);
    return nullptr;
  }
  std::vector<fs::path> folders;
  std::string name;
  // Either separator counts, so a path such as dir\x.dll goes through mapPath and is searched only
  // in its own folder.
  auto cut = fileName.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    fs::path mapped = mapPath(fileName);
    folders.push_back(mapped.parent_path());
    name = mapped.filename().string();
  } else {
    // moduleFolderOf(nullptr) is empty, so load() starts at the search path.
    if (fs::path own = moduleFolderOf(address); !own.empty()) folders.push_back(own);
    for (fs::path& folder : librarySearchPath()) folders.push_back(std::move(folder));
    name = std::string(fileName);
  }
  for (const fs::path& folder : folders) {
    auto found = findLibraryFile(folder, name);
    if (!found) continue;
    // The first file found is the library: one that does not load is not
    // passed over for another of the same name further on.
    void* handle = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // Any dlopen failure is reported as a bad format, whatever the loader's reason.
      setLastError(kErrorBadExeFormat);
      return nullptr;
    }
    setLastError(kErrorSuccess);
    return std::unique_ptr<Library>(new Library(handle, *found));
  }
  setLastError(kErrorModNotFound);
  return nullptr;
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::symbol(std::string_view name) const {
  std::string key(name);
  // The dynamic symbol table is tried first, and the export table only when dlsym finds nothing.
  if (void* address = dlsym(handle_, key.c_str()); address != nullptr) return address;
  if (const Q7310ExportTable* table = exportTable(handle_)) {
    for (uint32_t i = 0; i < table->count; ++i) {
      const Q7310ExportEntry& entry = table->entries[i];
      if ((entry.name != nullptr && key == entry.name) || (entry.alias != nullptr && key == entry.alias)) {
        return entry.address;
      }
    }
  }
  setLastError(kErrorProcNotFound);
  return nullptr;
}

void* Library::ordinal(uint16_t number) const {
  // Ordinal 0 never matches, and the first entry with the number wins.
  if (const Q7310ExportTable* table = exportTable(handle_); table != nullptr && number != 0) {
    for (uint32_t i = 0; i < table->count; ++i) {
      if (table->entries[i].ordinal == number) return table->entries[i].address;
    }
  }
  setLastError(kErrorProcNotFound);
  return nullptr;
}

}  // namespace q7310::os
