// Type codes of message fields and of data.
#pragma once

#include <SupportDefs.h>

// Each code packs four ASCII letters with the first in the high byte, so B_BOOL_TYPE is
// 0x424F4F4C. The values are all distinct, which lets them serve as labels in one switch.
enum : type_code {
	B_ANY_TYPE = FourCC('A', 'N', 'Y', 'T'),
	B_BOOL_TYPE = FourCC('B', 'O', 'O', 'L'),
	B_CHAR_TYPE = FourCC('C', 'H', 'A', 'R'),
	B_DOUBLE_TYPE = FourCC('D', 'B', 'L', 'E'),
	B_FLOAT_TYPE = FourCC('F', 'L', 'O', 'T'),
	B_INT64_TYPE = FourCC('L', 'L', 'N', 'G'),
	// The letters do not always follow the constant's name: LONG marks the 32-bit type whatever
	// the width of the compiler's long, and LLNG the 64-bit one.
	B_INT32_TYPE = FourCC('L', 'O', 'N', 'G'),
	B_INT16_TYPE = FourCC('S', 'H', 'R', 'T'),
	B_INT8_TYPE = FourCC('B', 'Y', 'T', 'E'),
	B_UINT64_TYPE = FourCC('U', 'L', 'L', 'G'),
	B_UINT32_TYPE = FourCC('U', 'L', 'N', 'G'),
	B_UINT16_TYPE = FourCC('U', 'S', 'H', 'T'),
	B_UINT8_TYPE = FourCC('U', 'B', 'Y', 'T'),
	B_MESSAGE_TYPE = FourCC('M', 'S', 'G', 'G'),
	B_MESSENGER_TYPE = FourCC('M', 'S', 'N', 'G'),
	B_MIME_TYPE = FourCC('M', 'I', 'M', 'E'),
	B_POINT_TYPE = FourCC('B', 'P', 'N', 'T'),
	B_POINTER_TYPE = FourCC('P', 'N', 'T', 'R'),
	B_RAW_TYPE = FourCC('R', 'A', 'W', 'T'),
	B_RECT_TYPE = FourCC('R', 'E', 'C', 'T'),
	B_RGB_COLOR_TYPE = FourCC('R', 'G', 'B', 'C'),
	B_STRING_TYPE = FourCC('C', 'S', 'T', 'R'),
	B_SIZE_T_TYPE = FourCC('S', 'I', 'Z', 'T'),
	B_SSIZE_T_TYPE = FourCC('S', 'S', 'Z', 'T'),
};
