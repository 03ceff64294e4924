// Helpers the entry and the read loop share inside the form-input library.
#pragma once

#include "platform/value/value.h"

namespace dovrel::getsys {

// Whether two values are the same for the purpose of UPDATED: same type
// letter and the same text, number, date or logical.
bool sameValue(const Value& a, const Value& b);

}  // namespace dovrel::getsys
