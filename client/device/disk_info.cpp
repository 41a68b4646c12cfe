/*
 * Collects disk records from a platform backend or from management queries, then filters, sorts
 * and renders them into the disk report. Each collection method calls Reset, fills records_ and
 * calls Finish, which appends the rendered lines to report_. The result tells whether any record
 * survived the filter. ParseUnsignedText turns the textual disk number of a query row into an
 * integer.
 */
#include "client/device/disk_info.h"

#include <algorithm>
#include <cstdlib>

#include "client/device/text_clean.h"

namespace lanterna {

DiskInfo::DiskInfo(std::unique_ptr<DiskBackend> backend, WmiProvider& wmi)
    : backend_(std::move(backend)), wmi_(wmi) {}

void DiskInfo::Reset() {
  records_.clear();
  report_.clear();
}

bool DiskInfo::CollectBySetupApi() {
  Reset();
  std::optional<std::vector<DiskRecord>> disks = backend_->ReadDisks();
  // When the backend cannot enumerate, the method fails with the records and report that Reset
  // left empty.
  if (!disks) {
    return false;
  }
  records_ = std::move(*disks);
  Finish();
  // An enumeration that returns only disks without a model also gives false, because Finish drops
  // them.
  return !records_.empty();
}

bool DiskInfo::CollectByWmi() {
  Reset();
  // The storage namespace first, then the physical-disk class, then the
  // classic disk-drive class: the first query that gives rows is used.
  const WideString storage = u"ROOT\\microsoft\\windows\\storage";
  std::vector<WmiRow> rows = WmiQuery(
      wmi_, {u"Number", u"Model", u"SerialNumber", u"FirmwareVersion"}, u"MSFT_Disk", u"", storage);
  if (rows.empty()) {
    rows = WmiQuery(wmi_, {u"DeviceID", u"Model", u"SerialNumber", u"FirmwareVersion"},
                    u"MSFT_PhysicalDisk", u"", storage);
  }
  if (rows.empty()) {
    rows = WmiQuery(wmi_, {u"Index", u"Model", u"SerialNumber", u"FirmwareRevision"},
                    u"Win32_DiskDrive", u"MediaLoaded=TRUE", u"ROOT\\CIMV2");
  }
  for (const WmiRow& row : rows) {
    DiskRecord record;
    record.model = WideToCleanAnsi(RowText(row, u"Model"));
    record.serial = WideToCleanAnsi(RowText(row, u"SerialNumber"));
    const WideString version = RowText(row, u"FirmwareVersion");
    const WideString revision = RowText(row, u"FirmwareRevision");
    // FirmwareVersion is preferred over FirmwareRevision, and "None" is used only when both texts
    // are empty. The tests show an absent property reading as "<empty>", so an absent
    // FirmwareVersion still wins over a present revision.
    record.firmware = !version.empty()    ? WideToCleanAnsi(version)
                      : !revision.empty() ? WideToCleanAnsi(revision)
                                          : "None";
    // The first of Number, DeviceID and Index whose text is non-empty gives the number. Text that
    // does not start with a digit, such as "<empty>", parses to 0.
    for (const char16_t* name : {u"Number", u"DeviceID", u"Index"}) {
      const WideString text = RowText(row, name);
      if (!text.empty()) {
        record.number = ParseUnsignedText(WideToAnsi(text));
        break;
      }
    }
    records_.push_back(std::move(record));
  }
  Finish();
  return !records_.empty();
}

void DiskInfo::Finish() {
  // Records without a model are removed before rendering, so the "type #" index counts only the
  // disks that are kept.
  std::erase_if(records_, [](const DiskRecord& r) { return r.model.empty(); });
  // stable_sort keeps collection order among equal numbers.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const DiskRecord& a, const DiskRecord& b) { return a.number < b.number; });
  for (size_t i = 0; i < records_.size(); ++i) {
    const DiskRecord& r = records_[i];
    // The "type #" index is the position after sorting, not the disk number.
    report_ += "Disk Info for type #" + std::to_string(i) + "\n";
    report_ += "  Number: " + std::to_string(r.number) + "\n";
    report_ += "  Model: " + r.model + "\n";
    report_ += "  SerialNumber: " + r.serial + "\n";
    report_ += "  FirmwareRevision: " + r.firmware + "\n";
  }
}

uint32_t ParseUnsignedText(const std::string& text) {
  size_t pos = 0;
  // Skips space and '\t' through '\r', the C white-space set.
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
    ++pos;
  }
  // A sign or any other non-digit after the white space gives 0, so "-3" is 0 and does not wrap.
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') {
    return 0;
  }
  // Out of range saturates, as a 32-bit strtoul does.
  const unsigned long long value = std::strtoull(text.c_str() + pos, nullptr, 10);
  // For example, "99999999999" exceeds 4294967295 and is clamped to it. strtoull's own overflow
  // result is clamped the same way.
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace lanterna
