// The process-wide resource store of CPaintManagerUI: folders and the skin
// archive. The archive is opened once and kept open; its reads are serialised.
#include <zip.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "client/kit/paint_manager.h"

namespace lanterna {

namespace {

// Every field is read and written only under mutex. zip is the open archive, owned by the store,
// and null when resources come from the folder.
struct ResourceStore {
  std::mutex mutex;
  std::filesystem::path instancePath;
  std::filesystem::path resourcePath;
  std::filesystem::path zipPath;
  zip_t* zip = nullptr;
};

ResourceStore& Store() {
  // Allocated once and never deleted, so it is still usable while other static objects are
  // destroyed.
  static auto* store = new ResourceStore();
  return *store;
}

// Each thread keeps its own copy, so a caller reads the error of its own last failure; a success
// does not clear it.
thread_local std::string t_lastError;

std::string ArchiveError(zip_t* zip) {
  return zip_error_strerror(zip_get_error(zip));
}

// Names use "/" and stay inside the folder or archive: no absolute names and
// no ".." parts.
std::optional<std::string> NormaliseName(const std::string& name) {
  // Example: "\Common\Close.png" becomes "Common/Close.png", while "Common/../x" and "/" are
  // refused. A "." part or a doubled slash is kept as it is.
  std::string out = name;
  for (char& c : out) {
    if (c == '\\')
      c = '/';
  }
  while (!out.empty() && out.front() == '/')
    out.erase(out.begin());
  if (out.empty())
    return std::nullopt;
  std::stringstream parts(out);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part == "..")
      return std::nullopt;
  }
  return out;
}

std::optional<std::string> ReadEntry(zip_t* zip, const std::string& name) {
  // An exact match is tried before a case-insensitive one, so the exact entry wins when two names
  // differ only in case.
  zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
  if (index < 0)
    index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    t_lastError = "resource \"" + name + "\" is not in the skin archive";
    return std::nullopt;
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size must be known, because the buffer is allocated from it before reading.
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0) {
    t_lastError = "resource \"" + name + "\": " + ArchiveError(zip);
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    t_lastError = "resource \"" + name + "\": " + ArchiveError(zip);
    return std::nullopt;
  }
  std::string data(static_cast<size_t>(stat.size), '\0');
  zip_int64_t total = 0;
  bool failed = false;
  // zip_fread may return fewer bytes than asked for. The loop keeps reading until the stated size
  // is filled, and a zero or negative count before then is a failure.
  while (total < static_cast<zip_int64_t>(data.size())) {
    zip_int64_t n = zip_fread(file, data.data() + total, data.size() - static_cast<size_t>(total));
    if (n <= 0) {
      failed = true;
      break;
    }
    total += n;
  }
  // The authentication code of an encrypted entry is checked at its end.
  char tail = 0;
  // Reading one byte past the stated size drives the entry to its end. Only a negative result
  // fails, since 0 is the expected end of data.
  if (!failed && zip_fread(file, &tail, 1) < 0)
    failed = true;
  if (failed)
    t_lastError = "resource \"" + name + "\": " + zip_error_strerror(zip_file_get_error(file));
  zip_fclose(file);
  if (failed)
    return std::nullopt;
  return data;
}

}  // namespace

void CPaintManagerUI::SetInstancePath(const std::filesystem::path& path) {
  std::lock_guard lock(Store().mutex);
  Store().instancePath = path;
}

std::filesystem::path CPaintManagerUI::GetInstancePath() {
  std::lock_guard lock(Store().mutex);
  return Store().instancePath;
}

void CPaintManagerUI::SetResourcePath(const std::filesystem::path& path) {
  std::lock_guard lock(Store().mutex);
  Store().resourcePath = path;
}

std::filesystem::path CPaintManagerUI::GetResourcePath() {
  std::lock_guard lock(Store().mutex);
  return Store().resourcePath;
}

bool CPaintManagerUI::SetResourceZip(const std::filesystem::path& zipFile,
                                     const std::string& password) {
  ResourceStore& store = Store();
  std::lock_guard lock(store.mutex);
  // The open archive is closed first, so any failure below leaves no archive at all rather than
  // the old one.
  if (store.zip != nullptr) {
    zip_discard(store.zip);
    store.zip = nullptr;
  }
  store.zipPath.clear();
  if (zipFile.empty())
    return true;
  // Example: with resource folder Skin, "Resource.dat" opens Skin/Resource.dat. An absolute path,
  // or any path while no folder is set, is used as given.
  std::filesystem::path path =
      zipFile.is_absolute() || store.resourcePath.empty() ? zipFile : store.resourcePath / zipFile;
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    t_lastError = "cannot open skin archive " + path.string() + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // An empty password sets none, so an encrypted first entry fails to open in the check below.
  if (zip_set_default_password(zip, password.empty() ? nullptr : password.c_str()) != 0) {
    t_lastError = "skin archive " + path.string() + ": " + ArchiveError(zip);
    zip_discard(zip);
    return false;
  }
  // The password is checked on the first entry, so a wrong one fails here and
  // not on every window later.
  if (zip_get_num_entries(zip, 0) > 0) {
    zip_file_t* first = zip_fopen_index(zip, 0, 0);
    if (first == nullptr) {
      t_lastError = "skin archive " + path.string() + ": " + ArchiveError(zip);
      zip_discard(zip);
      return false;
    }
    zip_fclose(first);
  }
  store.zip = zip;
  store.zipPath = path;
  return true;
}

std::filesystem::path CPaintManagerUI::GetResourceZip() {
  std::lock_guard lock(Store().mutex);
  return Store().zipPath;
}

// The name is normalised before the lock is taken. When an archive is set it is the only source,
// with no fall-back to the folder.
std::optional<std::string> CPaintManagerUI::LoadResource(const std::string& name) {
  std::optional<std::string> normal = NormaliseName(name);
  if (!normal) {
    t_lastError = "invalid resource name \"" + name + "\"";
    return std::nullopt;
  }
  ResourceStore& store = Store();
  std::lock_guard lock(store.mutex);
  if (store.zip != nullptr)
    return ReadEntry(store.zip, *normal);
  std::filesystem::path path = store.resourcePath / *normal;
  std::error_code ec;
  std::ifstream in;
  // is_regular_file refuses folders such as "Common" and reports errors through ec instead of
  // throwing; in then stays closed.
  if (std::filesystem::is_regular_file(path, ec))
    in.open(path, std::ios::binary);
  if (!in.is_open()) {
    t_lastError = "resource \"" + name + "\" not found in " + store.resourcePath.string();
    return std::nullopt;
  }
  std::ostringstream data;
  data << in.rdbuf();
  // Only a hard read error fails; an empty file yields an empty string.
  if (in.bad()) {
    t_lastError = "cannot read " + path.string();
    return std::nullopt;
  }
  return std::move(data).str();
}

// Returns only the calling thread's copy.
std::string CPaintManagerUI::GetLastResourceError() {
  return t_lastError;
}

}  // namespace lanterna
