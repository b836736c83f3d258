/*
 * Defines the constants and plain records that describe one injected pointer contact. A
 * POINTER_TYPE_INFO carries a type and a union, which holds either a touch or a pen record; both
 * begin with the same POINTER_INFO for position and state. Fields start at zero, so a caller fills
 * in just what it uses and sets the mask bits for the optional values.
 */
#pragma once
// Pointer injection records (touch and pen), field for field as the injection calls take them.
#include <cstdint>

#include "platform/screens.hpp"

namespace vexmoro::platform {

// Values for POINTER_TYPE_INFO::type and POINTER_INFO::pointerType; of these, only touch and pen
// have a record in the union.
inline constexpr uint32_t PT_POINTER = 1;
inline constexpr uint32_t PT_TOUCH = 2;
inline constexpr uint32_t PT_PEN = 3;
inline constexpr uint32_t PT_MOUSE = 4;

// Apart from NONE, each is a single bit, to be joined with OR: DOWN, INRANGE and INCONTACT
// together make 0x10006.
inline constexpr int32_t POINTER_FLAG_NONE = 0x00000000;
inline constexpr int32_t POINTER_FLAG_NEW = 0x00000001;
inline constexpr int32_t POINTER_FLAG_INRANGE = 0x00000002;
inline constexpr int32_t POINTER_FLAG_INCONTACT = 0x00000004;
inline constexpr int32_t POINTER_FLAG_FIRSTBUTTON = 0x00000010;
inline constexpr int32_t POINTER_FLAG_SECONDBUTTON = 0x00000020;
inline constexpr int32_t POINTER_FLAG_THIRDBUTTON = 0x00000040;
inline constexpr int32_t POINTER_FLAG_FOURTHBUTTON = 0x00000080;
inline constexpr int32_t POINTER_FLAG_FIFTHBUTTON = 0x00000100;
inline constexpr int32_t POINTER_FLAG_PRIMARY = 0x00002000;
inline constexpr int32_t POINTER_FLAG_CONFIDENCE = 0x00004000;
inline constexpr int32_t POINTER_FLAG_CANCELED = 0x00008000;
inline constexpr int32_t POINTER_FLAG_DOWN = 0x00010000;
inline constexpr int32_t POINTER_FLAG_UPDATE = 0x00020000;
inline constexpr int32_t POINTER_FLAG_UP = 0x00040000;
inline constexpr int32_t POINTER_FLAG_WHEEL = 0x00080000;
inline constexpr int32_t POINTER_FLAG_HWHEEL = 0x00100000;
inline constexpr int32_t POINTER_FLAG_CAPTURECHANGED = 0x00200000;

inline constexpr uint32_t POINTER_FEEDBACK_DEFAULT = 1;
inline constexpr uint32_t POINTER_FEEDBACK_INDIRECT = 2;
inline constexpr uint32_t POINTER_FEEDBACK_NONE = 3;
inline constexpr uint32_t TOUCH_FEEDBACK_DEFAULT = 1;

inline constexpr int32_t TOUCH_FLAG_NONE = 0;
inline constexpr int32_t TOUCH_MASK_NONE = 0;
inline constexpr int32_t TOUCH_MASK_CONTACTAREA = 1;
inline constexpr int32_t TOUCH_MASK_ORIENTATION = 2;
inline constexpr int32_t TOUCH_MASK_PRESSURE = 4;
// The three bits above joined: 1 + 2 + 4.
inline constexpr int32_t TOUCH_MASK_ALL = 7;

inline constexpr uint32_t PEN_FLAG_NONE = 0;
inline constexpr uint32_t PEN_FLAG_BARREL = 1;
inline constexpr uint32_t PEN_FLAG_INVERTED = 2;
inline constexpr uint32_t PEN_FLAG_ERASER = 4;
// The pen mask bits differ from the touch ones: pressure is 1 here but 4 in TOUCH_MASK_PRESSURE.
inline constexpr uint32_t PEN_MASK_NONE = 0;
inline constexpr uint32_t PEN_MASK_PRESSURE = 1;
inline constexpr uint32_t PEN_MASK_ROTATION = 2;
inline constexpr uint32_t PEN_MASK_TILT_X = 4;
inline constexpr uint32_t PEN_MASK_TILT_Y = 8;

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const POINT&) const = default;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const RECT&) const = default;
};

struct POINTER_INFO {
    uint32_t pointerType = 0;
    uint32_t pointerId = 0;
    uint32_t frameId = 0;
    int32_t pointerFlags = 0;
    void* sourceDevice = nullptr;
    void* hwndTarget = nullptr;
    POINT ptPixelLocation;
    POINT ptHimetricLocation;
    POINT ptPixelLocationRaw;
    POINT ptHimetricLocationRaw;
    uint32_t dwTime = 0;
    uint32_t historyCount = 0;
    int32_t InputData = 0;
    uint32_t dwKeyStates = 0;
    uint64_t PerformanceCount = 0;
    int32_t ButtonChangeType = 0;
};

struct POINTER_TOUCH_INFO {
    POINTER_INFO pointerInfo;
    int32_t touchFlags = 0;
    int32_t touchMask = 0;
    RECT rcContact;
    RECT rcContactRaw;
    uint32_t orientation = 0;
    uint32_t pressure = 0;
};

struct POINTER_PEN_INFO {
    POINTER_INFO pointerInfo;
    uint32_t penFlags = 0;
    uint32_t penMask = 0;
    uint32_t pressure = 0;
    uint32_t rotation = 0;
    int32_t tiltX = 0;
    int32_t tiltY = 0;
};

// Both members share storage, so writing one overwrites the other.
union PEN_TOUCH_UNION {
    POINTER_TOUCH_INFO touchInfo;
    POINTER_PEN_INFO penInfo;
    // Needed because the members' default values would otherwise leave the union without a default
    // constructor. It starts as a zeroed touch record, even when a pen record is to follow.
    PEN_TOUCH_UNION() : touchInfo() {}
};

struct POINTER_TYPE_INFO {
    uint32_t type = 0;
    // Read as touchInfo for PT_TOUCH and penInfo for PT_PEN. Nothing here checks that type and the
    // member filled in agree, so set them together.
    PEN_TOUCH_UNION DUMMYUNIONNAME;
};

}  // namespace vexmoro::platform
