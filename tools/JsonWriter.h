// Turns a message into JSON for the settings tool.
//
// The shape is {"what": ..., "fields": [{"name": ..., "type": ..., "items": [...]}]}
// with fields and items in the message's order. The what-code is its four
// characters when they are all printable ASCII, else its number; the type is
// the type code's four characters. Items: rects as [left, top, right, bottom],
// points as [x, y], integers and floats as numbers (floats with enough digits to
// read back exactly; NaN and infinities as null), bools, strings, nested
// messages as objects of the same shape, and every other type as base64 of
// its bytes. In strings, a byte that is not part of valid UTF-8 is written as
// \u00XX with XX the byte's value.
#pragma once

#include <string>

class BMessage;

std::string message_to_json(const BMessage& message);
