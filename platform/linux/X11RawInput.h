#pragma once

#include <QString>

#include <cstdint>

struct xcb_connection_t;

namespace platform::linux_ {

// A connection of our own to the X display on which XInput2 raw events are selected on the root window: they reach
// every client that asks, without a grab, so the events still go where they were going.
struct RawInputConnection {
    xcb_connection_t* connection = nullptr;
    // The extension's opcode, which its events carry.
    std::uint8_t inputOpcode = 0;
    std::uint32_t root = 0;
    // Why there is no connection ("the X display cannot be reached", ...); empty when there is one.
    QString problem;
};

// Connects and selects `eventMask` (XCB_INPUT_XI_EVENT_MASK_RAW_*) of all master devices, asking for XInput 2.`minor`
// at least.
RawInputConnection openRawInput(std::uint32_t eventMask, int minor);

} // namespace platform::linux_
