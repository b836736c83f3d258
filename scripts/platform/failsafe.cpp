/*
 * Keeps two independent process-wide flags in atomics, so threads can read and set them without a
 * lock; setting one leaves the other alone.
 */
#include "platform/failsafe.hpp"

#include <atomic>

namespace vexmoro::platform {
namespace {
std::atomic<bool> g_virtual_key{true};
std::atomic<bool> g_scan_code{true};
}  // namespace

bool virtual_key_failsafe() { return g_virtual_key.load(); }
void set_virtual_key_failsafe(bool on) { g_virtual_key.store(on); }
bool scan_code_failsafe() { return g_scan_code.load(); }
void set_scan_code_failsafe(bool on) { g_scan_code.store(on); }

}  // namespace vexmoro::platform
