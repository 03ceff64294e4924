// Hooks between the console's own modules (not for the application): each
// module resets its state here, and output routing reaches the printer.
#pragma once

#include <string>
#include <string_view>

namespace dovrel::console_detail {

void resetScreenState(int rows);
void resetColorState();
void resetKeyboardState();
void resetSettingsState();

// Printer-side output (the print file when one is set, else the spooler).
void printerWrite(std::string_view bytes);
// Moves the printer head to (row, col) with line feeds, a form feed when
// the row lies above the current one, carriage return and blanks.
void printerPos(int row, int col);
int printerRow();
int printerCol();

// The print file and the spooler job as the settings switch them
// (printer.cpp). openPrintFile returns false when the user gave up on it.
bool openPrintFile(const std::string& typed, bool additive);
void closePrintFile();
void flushPrintFile();
void finishSpool();
// The head back at row 0, column 0.
void homePrinter();
// The print file closed and the spooler job stopped, nothing written and
// nothing raised (a reset of the settings).
void resetPrinter();

// Console stream output to the screen: handles CR, LF, BS and BEL, wraps at
// the right edge and scrolls the screen at the bottom.
void screenStream(std::string_view bytes, unsigned char attr);

}  // namespace dovrel::console_detail
