/*
 * Walks an accepted SMBIOS table and appends an indented "label: value" line to a report string
 * for each field it renders from structure types 0, 1, 2, 4 and 17. RenderSmbios drives the
 * parser's Next loop and dispatches on Type. Each Render function then reads the current structure
 * at fixed offsets through a Lines helper that holds the parser and the report by reference.
 * Fields that later table versions add are gated on Version() compared against V. Other structure
 * types are skipped, and a table that is not accepted returns false before anything is appended.
 */
#include "client/device/smbios_render.h"

#include <string_view>

namespace lanterna {
namespace {

// Packs the major version into the high byte and the minor into the low byte, so V(2, 4) is 0x0204
// and a single integer comparison orders versions by major, then minor.
constexpr uint16_t V(int major, int minor) {
  return static_cast<uint16_t>(major << 8 | minor);
}

// Both members are references, so the parser and the report must outlive this object; the
// offset-based helpers read from whichever structure the parser currently stands on.
class Lines {
 public:
  Lines(const SmbiosParser& p, std::string& report) : p_(p), report_(report) {}

  void Text(std::string_view label, std::string_view value) {
    report_ += "  ";
    report_ += label;
    report_ += ": ";
    report_ += value;
    report_ += '\n';
  }
  // The unit is appended with no separator, so a unit that needs a space, such as " KiB", carries
  // it itself.
  void Number(std::string_view label, unsigned value, std::string_view unit = {}) {
    Text(label, std::to_string(value) + std::string(unit));
  }
  void StringField(std::string_view label, size_t offset) { Text(label, p_.StringAt(offset)); }
  void ByteField(std::string_view label, size_t offset) { Number(label, p_.Byte(offset)); }
  void WordField(std::string_view label, size_t offset) { Number(label, p_.Word(offset)); }

 private:
  const SmbiosParser& p_;
  std::string& report_;
};

void RenderBios(const SmbiosParser& p, Lines& out) {
  out.StringField("Vendor", 0x04);
  out.StringField("BIOSVersion", 0x05);
  out.WordField("BIOSStartingSegment", 0x06);
  out.StringField("BIOSReleaseDate", 0x08);
  // A stored byte n stands for (n + 1) × 64 KiB: 0x0F gives 16 × 64 = 1024 KiB.
  out.Number("BIOSROMSize", (p.Byte(0x09) + 1u) * 64u, " KiB");
  // The four release bytes are only read from tables of version 2.4 or newer.
  if (p.Version() >= V(2, 4)) {
    out.ByteField("SystemBIOSMajorRelease", 0x14);
    out.ByteField("SystemBIOSMinorRelease", 0x15);
    out.ByteField("EmbeddedFirmwareMajorRelease", 0x16);
    out.ByteField("EmbeddedFirmwareMinorRelease", 0x17);
  }
}

// Serial number, UUID and wake-up type stay out of the section.
void RenderSystem(const SmbiosParser& p, Lines& out) {
  out.StringField("Manufacturer", 0x04);
  out.StringField("ProductName", 0x05);
  out.StringField("Version", 0x06);
  if (p.Version() >= V(2, 4)) {
    out.StringField("SKUNumber", 0x19);
    out.StringField("Family", 0x1A);
  }
}

// Serial number, asset tag and location stay out of the section.
void RenderBaseboard(Lines& out) {
  out.StringField("Manufacturer", 0x04);
  out.StringField("Product", 0x05);
  out.StringField("Version", 0x06);
  out.WordField("ChassisHandle", 0x0B);
  out.ByteField("BoardType", 0x0D);
}

// Serial number, asset tag and part number stay out of the section.
void RenderProcessor(const SmbiosParser& p, Lines& out) {
  out.StringField("SocketDesignation", 0x04);
  out.ByteField("ProcessorFamily", 0x06);
  out.StringField("ProcessorManufacturer", 0x07);
  out.StringField("ProcessorVersion", 0x10);
  // Each of the eight bytes at 0x08..0x0F becomes two lowercase hex digits and a space, in table
  // order: bytes 0x12, 0xAB give "12 ab ", and the trailing space stays.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (size_t offset = 0x08; offset <= 0x0F; ++offset) {
    const uint8_t b = p.Byte(offset);
    // The high nibble comes first; both nibbles are 0..15, so they always index one of the sixteen
    // digits.
    id += kHex[b >> 4];
    id += kHex[b & 0x0F];
    id += ' ';
  }
  out.Text("ProcessorID", id);
  if (p.Version() >= V(2, 5)) {
    out.ByteField("CoreCount", 0x23);
    out.ByteField("CoreEnabled", 0x24);
    out.ByteField("ThreadCount", 0x25);
  }
  if (p.Version() >= V(2, 6)) {
    out.WordField("ProcessorFamily2", 0x28);
  }
}

// Empty slots (Size 0) write nothing. The size word is written raw: neither
// the granularity bit nor the extended-size escape is interpreted.
void RenderMemoryDevice(const SmbiosParser& p, Lines& out) {
  // Both tests run before anything is appended, so a slot with Size 0, or any table older than
  // 2.3, adds no line at all.
  if (p.Version() < V(2, 3) || p.Word(0x0C) == 0) {
    return;
  }
  // Speed comes before Manufacturer and PartNumber, and Size is written last, so the report's line
  // order differs from the offset order.
  out.Number("Speed", p.Word(0x15), " MHz");
  out.StringField("Manufacturer", 0x17);
  out.StringField("PartNumber", 0x1A);
  out.Number("Size", p.Word(0x0C), " MiB");
}

}  // namespace

bool RenderSmbios(SmbiosParser& parser, std::string& report) {
  if (!parser.Accepted()) {
    return false;
  }
  Lines out(parser, report);
  // Next steps through the structures in table order; the Render functions read only the structure
  // it has just moved to.
  while (parser.Next()) {
    switch (parser.Type()) {
      case 0:
        RenderBios(parser, out);
        break;
      case 1:
        RenderSystem(parser, out);
        break;
      case 2:
        // The baseboard lines have no version-gated fields, so this call needs no parser.
        RenderBaseboard(out);
        break;
      case 4:
        RenderProcessor(parser, out);
        break;
      case 17:
        RenderMemoryDevice(parser, out);
        break;
      default:
        break;
    }
  }
  return true;
}

// The parser exists only for this call, over the caller's bytes.
bool RenderSmbios(const uint8_t* raw, size_t size, std::string& report) {
  SmbiosParser parser(raw, size);
  return RenderSmbios(parser, report);
}

}  // namespace lanterna
