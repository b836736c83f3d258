/*
 * Builds the failure texts for touch and pen injection and turns controller bus error codes into
 * their enumerator names.
 */
#include "platform/unavailable_backend.hpp"

namespace vexmoro::platform {

namespace {

// "Touch injection" with the reason "no access" gives "Touch injection is not supported on this
// system (no access)."; an empty reason leaves out the brackets.
std::string unsupported(const char* what, const std::string& reason) {
    std::string text = std::string(what) + " is not supported on this system";
    return text + (reason.empty() ? "." : " (" + reason + ").");
}

}  // namespace

std::string UnavailableTouchInjection::last_error_message() { return unsupported("Touch injection", reason_); }

std::string UnavailablePenInjection::last_error_message() { return unsupported("Pen injection", reason_); }

std::string vigem_error_name(VigemError error) {
    switch (error) {
// Makes the case label and the returned text from the same word, so the two cannot drift apart. A
// new error code needs its own line below.
#define VIGEM_NAME(n) \
    case VigemError::n: return #n;
        VIGEM_NAME(VIGEM_ERROR_NONE)
        VIGEM_NAME(VIGEM_ERROR_BUS_NOT_FOUND)
        VIGEM_NAME(VIGEM_ERROR_NO_FREE_SLOT)
        VIGEM_NAME(VIGEM_ERROR_INVALID_TARGET)
        VIGEM_NAME(VIGEM_ERROR_REMOVAL_FAILED)
        VIGEM_NAME(VIGEM_ERROR_ALREADY_CONNECTED)
        VIGEM_NAME(VIGEM_ERROR_TARGET_UNINITIALIZED)
        VIGEM_NAME(VIGEM_ERROR_TARGET_NOT_PLUGGED_IN)
        VIGEM_NAME(VIGEM_ERROR_BUS_VERSION_MISMATCH)
        VIGEM_NAME(VIGEM_ERROR_BUS_ACCESS_FAILED)
        VIGEM_NAME(VIGEM_ERROR_CALLBACK_ALREADY_REGISTERED)
        VIGEM_NAME(VIGEM_ERROR_CALLBACK_NOT_FOUND)
        VIGEM_NAME(VIGEM_ERROR_BUS_ALREADY_CONNECTED)
        VIGEM_NAME(VIGEM_ERROR_BUS_INVALID_HANDLE)
        VIGEM_NAME(VIGEM_ERROR_XUSB_USERINDEX_OUT_OF_RANGE)
        VIGEM_NAME(VIGEM_ERROR_INVALID_PARAMETER)
        VIGEM_NAME(VIGEM_ERROR_NOT_SUPPORTED)
#undef VIGEM_NAME
    }
    // Reached by values without a case above, since the switch has no default.
    return "VIGEM_ERROR_UNKNOWN";
}

}  // namespace vexmoro::platform
