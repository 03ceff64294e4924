// Fuzz target: the configuration file and the placement texts of message
// lines. Any bytes must parse without crashing; the slots only ever receive
// text from the input and the placement bounds stay numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "ui/display.h"
#include "ui/params.h"
#include "ui/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dovrel;
    static auto session = startHeadless(25);
    const std::string text(reinterpret_cast<const char*>(data), size);
    resetParams();
    applyConfigText(text);
    (void)DOSPARAMLI();
    (void)Placement(text).bounds();
    (void)D_ATTR_NUM(text);
    (void)STRTOARRAY(text, "\\n");
    (void)FILEBASE(text, ".DBF");
    QELMESG(text, 3, text.substr(0, 20));
    return 0;
}
