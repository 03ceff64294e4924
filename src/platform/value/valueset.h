// The settings that change how values are compared and shown: the date
// format (SET DATE), the century (SET CENTURY), the epoch of two-digit years
// (SET EPOCH), the decimals of computed numbers (SET DECIMALS), exact text
// comparison (SET EXACT) and soft seeking (SET SOFTSEEK).
//
// Each is a get-or-set accessor: called without a value it returns the
// setting, called with one it stores it and returns the previous value.
// Defaults: American dates (MM/DD/YY), century off, epoch 1900, 2 decimals,
// exact off, soft seek off. resetValueSettings() restores them all.
#pragma once

#include <cstdint>
#include <string>

namespace dovrel {

// The date picture in use, built of "MM", "DD", "YY" or "YYYY" and the
// separators, e.g. "MM/DD/YY"; with the century on the year is "YYYY".
std::string SETDATEFMT();
// Sets the date picture from a named format (AMERICAN, ANSI, BRITISH,
// FRENCH, GERMAN, ITALIAN, JAPAN, USA; case ignored) or from a picture of
// "MM", "DD" and "YY"/"YYYY" with separators. An unknown name leaves the
// setting unchanged. Returns the previous picture.
std::string SETDATEFMT(const std::string& formatOrName);

bool SETCENTURY();
bool SETCENTURY(bool on);

// Two-digit years yy are read as the first year >= epoch that ends in yy.
int SETEPOCH();
int SETEPOCH(int year);

int SETDECIMALS();
int SETDECIMALS(int decimals);  // kept within 0..15

bool SETEXACT();
bool SETEXACT(bool on);

bool SETSOFTSEEK();
bool SETSOFTSEEK(bool on);

void resetValueSettings();

// Changes whenever the date picture or the century may have changed (never
// goes back to an earlier value): text made from dates under one serial is
// still right while the serial stays the same.
uint64_t dateShapeSerial();

}  // namespace dovrel
