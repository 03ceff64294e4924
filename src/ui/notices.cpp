// The boxless notices of the group commands and of printing.
#include "ui/notices.h"

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "ui/display.h"

namespace dovrel {

namespace groupcmd {
void MSG(const std::string& text) {
    ScreenRegion rows(15, 12, 16, 67);
    QELMESG(text, 15, "center,12,67");
    QELMESG(" Press any key ", 16, "center,12,67");
    INKEY(0);
}
}  // namespace groupcmd

namespace printing {
void MSG(const std::string& text) { QELMESG(text, 15, "center,5,60", std::nullopt, 0.0, "", "save_scrn"); }
}  // namespace printing

}  // namespace dovrel
