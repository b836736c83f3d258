#pragma once
// The process-wide fail-safe switches of the two key layers (virtual-key and scan-code). Both
// are on at start; creating the touch or pen handler switches them off for the rest of the run.
namespace vexmoro::platform {

bool virtual_key_failsafe();
void set_virtual_key_failsafe(bool on);
bool scan_code_failsafe();
void set_scan_code_failsafe(bool on);

}  // namespace vexmoro::platform
