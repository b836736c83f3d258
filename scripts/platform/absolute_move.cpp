/*
 * Scales a desktop pixel to absolute mouse units, sends it as one input record, then blocks the
 * caller briefly.
 */
#include "platform/absolute_move.hpp"

#include <cstdint>

#include "common/errors.hpp"
#include "platform/platform.hpp"

namespace vexmoro::platform {
namespace {

// Integer division rounding toward minus infinity.
int64_t floor_div(int64_t a, int64_t b) {
    if (b == 0) throw ZeroDivisionError("integer division or modulo by zero");
    int64_t q = a / b;
    // Division truncates toward zero, so an inexact negative quotient is lowered: -5 / 3 gives -1,
    // then -2.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

void absolute_mouse_move(int x, int y) {
    int64_t w = screens().get_system_metrics(SM_CXSCREEN);
    int64_t h = screens().get_system_metrics(SM_CYSCREEN);
    // Widened first, as x * 65536 overflows 32 bits from x = 32768; x = 960 with w = 1920 gives
    // 32769.
    int64_t dx = floor_div(static_cast<int64_t>(x) * 65536, w) + 1;
    int64_t dy = floor_div(static_cast<int64_t>(y) * 65536, h) + 1;
    input().send_one(InputRecord::mouse(static_cast<int32_t>(dx), static_cast<int32_t>(dy), 0,
                                        MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE));
    sleeper().sleep(0.1);
}

}  // namespace vexmoro::platform
