// GDK key values to the kit's virtual keys (VK_*), and the key flags word.
#pragma once

#include "client/kit/ui_types.h"

namespace lanterna::kitkeys {

// Letters map to 'A'..'Z', digits to '0'..'9', function keys to 0x70.., the
// named keys to their VK_* value; unknown keys give 0.
UINT VirtualKeyFromGdk(UINT keyval);
// Repeat count 1, scan code (X key code - 8) in bits 16..23, bit 31 on release.
LPARAM KeyFlags(UINT hardwareKeycode, bool released);
// MK_* bits from a GDK modifier state.
UINT KeyStateFromGdk(UINT state);

}  // namespace lanterna::kitkeys
