// Type codes of message fields: four characters read as a big-endian 32-bit number.
#pragma once

#include "SupportDefs.h"

enum : type_code {
    B_ANY_TYPE = 'ANYT',
    B_BOOL_TYPE = 'BOOL',
    B_INT32_TYPE = 'LONG',
    B_INT64_TYPE = 'LLNG',
    B_FLOAT_TYPE = 'FLOT',
    B_STRING_TYPE = 'CSTR',
    B_RECT_TYPE = 'RECT',
    B_POINT_TYPE = 'BPNT',
    B_REF_TYPE = 'RREF',
    B_MESSAGE_TYPE = 'MSGG',
    B_POINTER_TYPE = 'PNTR',
};
