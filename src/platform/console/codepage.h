// Code pages: the byte tables of the text that tables, print files and the
// screen hold, turned into Unicode (UTF-8) and back. One service for every
// part that meets a table's bytes: the batch export, printing, the screen
// and the entry fields.
//
// A table's text is stored as bytes of the writer's code page; the
// language-driver byte (header offset 29) names it where the writer set it.
// Bytes below 0x80 are ASCII in every code page here; a byte the code page
// leaves undefined decodes to U+FFFD, so decoded text is always valid UTF-8.
// Encoding refuses what the code page cannot hold (and text that is not
// UTF-8) rather than writing a substitute byte into a user's file.
//
// Code page 437 here is the text code page (its low half is ASCII); the
// screen's glyphs for the control bytes are cp437ToUnicode (backend.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel {

// The code page a language-driver byte names; 0 when the byte names none
// (0x00) or one without a table here.
int codePageOfDriver(uint8_t driver);
// The language-driver byte the family's programs write for code page cp;
// 0 for a code page without one.
uint8_t driverOfCodePage(int cp);
// Whether a table for code page cp is built in.
bool codePageKnown(int cp);
// The code pages with a table, ascending ("437, 737, ..." for messages).
std::vector<int> knownCodePages();
std::string knownCodePagesText();

// ---- decoding: bytes of a code page to Unicode ----
// The character of one byte in code page cp (437 for an unknown cp);
// U+FFFD for a byte the code page leaves undefined.
char32_t codePageToUnicode(uint8_t byte, int cp);
// Appends bytes, read as code page cp (437 for an unknown cp), as UTF-8.
void appendAsUtf8(std::string& out, std::string_view bytes, int cp);
std::string codePageToUtf8(std::string_view bytes, int cp);

// UTF-8 text made safe for a terminal or a printer: every C0 control (and
// DEL) becomes its visible stand-in from the Control Pictures block (ESC
// shows as U+241B, BEL as U+2407), every C1 control (U+0080-U+009F, or a
// lone byte 0x80-0x9F that is not part of a UTF-8 character) becomes
// U+FFFD; the line ends of keepNewlines stay. So data can never drive the
// device it is shown on.
std::string visibleControls(std::string_view text, bool keepNewlines = false);

// ---- encoding: Unicode to bytes of a code page ----
// The byte of character u in code page cp; nullopt when the code page has
// no such character (U+FFFD never maps) or cp is unknown.
std::optional<uint8_t> unicodeToCodePage(char32_t u, int cp);
// UTF-8 text as bytes of code page cp. nullopt when the text is not valid
// UTF-8 or holds a character the code page cannot hold; badAt (when given)
// then receives the byte offset in utf8 of the first refused character.
std::optional<std::string> utf8ToCodePage(std::string_view utf8, int cp, size_t* badAt = nullptr);

// ---- the screen's cells ----
// A screen cell carries, beside its byte, the tag of the code page the byte
// is in: tag 0 is the screen's own code page 437 (every text of the
// program, frames and symbols); another tag names the code page of a
// table's text shown in that cell. Tags are small and fixed for the run.
uint8_t screenTagOf(int cp);     // 0 for 437 and for a code page without a table
int codePageOfTag(uint8_t tag);  // 437 for tag 0 or an unknown tag
// The glyph a cell shows: bytes of tag 0 and bytes below 0x80 of every tag
// as code page 437 shows them (the control range as its symbols, so no
// control byte reaches a terminal); the upper half by the tag's code page.
// A byte the code page leaves undefined shows U+FFFD; the soft hyphen shows
// as a hyphen, since terminals disagree on its width.
char32_t cellGlyph(uint8_t ch, uint8_t tag);

}  // namespace dovrel
