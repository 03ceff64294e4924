// Fuzz target for colour specifications, which users type in configuration:
// any text must parse or be refused without harm, a parsed pair must come
// back unchanged through its canonical text, and setting a specification
// must leave a setting that reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/color.h"

using namespace dovrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto a = parseColorPair(text)) {
        if (parseColorPair(attrToColorPair(*a)) != a) std::abort();
    }
    (void)colorPairToAttr(text);
    (void)colorSpecAttr(text, 3, 0x07);
    SETCOLOR(text);
    std::string now = SETCOLOR();
    SETCOLOR(now);
    if (SETCOLOR() != now) std::abort();
    for (int slot = 0; slot < kColorSlots; ++slot)
        if (colorSpecAttr(now, slot, 0xFF) != colorSlotAttr(slot)) std::abort();
    SETCOLOR("");
    return 0;
}
