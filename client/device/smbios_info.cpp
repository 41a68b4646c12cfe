/*
 * Fetches a raw SMBIOS table from one of three sources and renders it into report_. Every From
 * method goes through Render, which clears the report first, so a failed source leaves it empty
 * rather than holding an earlier result. Collect tries the sources in a fixed order and stops at
 * the first one that RenderSmbios accepts.
 */
#include "client/device/smbios_info.h"

#include "client/device/smbios_render.h"

namespace lanterna {

SmbiosInfo::SmbiosInfo(std::unique_ptr<SmbiosTableBackend> backend, WmiProvider& wmi)
    : backend_(std::move(backend)), wmi_(wmi) {}

void SmbiosInfo::Collect() {
  (void)(FromFirmwareTable() || FromWmi() || FromRegistry());
}

bool SmbiosInfo::Render(const std::optional<std::vector<uint8_t>>& raw) {
  Reset();
  // nullopt and empty buffers fail here without reaching RenderSmbios, but the report is still
  // cleared.
  return raw && !raw->empty() && RenderSmbios(raw->data(), raw->size(), report_);
}

bool SmbiosInfo::FromFirmwareTable() {
  return Render(backend_->FirmwareTable());
}

bool SmbiosInfo::FromWmi() {
  const std::vector<WideString> names = {u"Used20CallingMethod", u"SmbiosMajorVersion",
                                         u"SmbiosMinorVersion", u"SMBiosData", u"Size"};
  const std::vector<WmiRawRow> rows =
      WmiQueryRaw(wmi_, names, u"MSSMBios_RawSMBiosTables", u"", u"ROOT\\WMI");
  if (rows.empty()) {
    // Every failure path calls Render(nullopt) so that the report is reset even though no table
    // was found.
    return Render(std::nullopt);
  }
  const WmiRawRow& row = rows.front();
  // All five properties must be present in the first row. A missing one fails the source instead
  // of defaulting a header byte.
  for (const WideString& name : names) {
    if (!row.contains(name)) {
      return Render(std::nullopt);
    }
  }
  const auto* data = std::get_if<std::vector<uint8_t>>(&row.at(u"SMBiosData").data);
  if (data == nullptr) {
    return Render(std::nullopt);
  }
  // The declared length comes from Size rather than from the data's length. It is written
  // little-endian into bytes 4 to 7, with byte 3, the revision, left as 0.
  const auto size = static_cast<uint32_t>(row.at(u"Size").AsInteger());
  std::vector<uint8_t> raw = {static_cast<uint8_t>(row.at(u"Used20CallingMethod").AsInteger()),
                              static_cast<uint8_t>(row.at(u"SmbiosMajorVersion").AsInteger()),
                              static_cast<uint8_t>(row.at(u"SmbiosMinorVersion").AsInteger()),
                              0,
                              static_cast<uint8_t>(size),
                              static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16),
                              static_cast<uint8_t>(size >> 24)};
  raw.insert(raw.end(), data->begin(), data->end());
  return Render(raw);
}

bool SmbiosInfo::FromRegistry() {
  return Render(backend_->StoredTable());
}

}  // namespace lanterna
