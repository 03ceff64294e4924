// Fuzz target for entry pictures and the entry editor: any bytes are parsed
// as a picture, then a form of two entries of editable types is made (the
// first with a picture from the input, the second with a pre-entry test the
// input decides), with confirm, exit keys and insert mode set by the input
// and a key that types through the keyboard, and it is edited by the rest of
// the input as keys on the headless screen. Nothing may crash or hang, each
// stored value keeps its type, and a text never comes back shorter than it
// was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/getsys/getsys.h"
#include "platform/getsys/picture.h"

namespace {

using namespace dovrel;

Value initialValue(uint8_t kind, uint8_t size) {
    switch (kind % 5) {
        case 0: return Value::chr(std::string(size % 40, 'a'));
        case 1: return Value::memo(std::string(size % 200, 'm'));
        case 2: return Value::num((size % 7) * 12.25 - 20, size % 16, size % 4);
        case 3: return Value::dateOf(size % 2 ? dateFromYmd(1999, 12, 31) : 0);
        default: return Value::logic(size % 2);
    }
}

// Bytes from 0xF0 stand for keys that have no one-byte code.
int keyOf(uint8_t b) {
    switch (b) {
        case 0xF0: return kKeyShiftTab;
        case 0xF1: return kKeyF(2);
        case 0xF2: return kKeyAltF1;
        case 0xF3: return kKeyAlt('C');
        default: return b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Picture whole = parsePicture(text);
    if (whole.scrollWidth < 0 || whole.scrollWidth > kMaxScrollWidth || whole.templ.size() > kMaxTemplate)
        std::abort();
    if (size < 2) return 0;

    auto session = startHeadless();
    ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    size_t nl = text.find('\n', 2);
    std::string picture = text.substr(2, nl == std::string::npos ? std::string::npos : nl - 2);
    if (picture.size() > 64) picture.resize(64);
    std::string keys = nl == std::string::npos ? std::string() : text.substr(nl + 1);

    Value initial = initialValue(data[0], data[1]);
    Value second = initialValue(static_cast<uint8_t>(data[0] >> 3), static_cast<uint8_t>(data[1] >> 2));
    PrivateScope scope;
    scope.declare("v", initial);
    scope.declare("w", second);
    // The settings the read loop consults, from the first byte's high bits.
    SET(kSetConfirm, (data[0] & 0x20) != 0);
    SET(kSetExit, (data[0] & 0x40) != 0);
    SET(kSetInsert, (data[0] & 0x80) != 0);
    // F2 types into the active entry through the keyboard, as a field
    // picker does.
    SETKEY(kKeyF(2), [](const std::string&, int, const std::string&) { KEYBOARD("A1.T"); });
    GetList list;
    GET(list, 3, 5, "v", picture);
    GET(list, 4, 5, "w", "", {}, [&] { return (data[1] & 1) == 0; });
    for (unsigned char c : keys) session->backend().key(keyOf(c));
    try {
        READMODAL(list);
    } catch (const ScriptEnded&) {
        // the keys ran out with the form still open
    } catch (const QuitRequest&) {
        // the break key was among them
    }
    SETKEY(kKeyF(2), nullptr);
    clearTypeahead();
    Value* v = findMemvar("v");
    if (!v || v->type != initial.type) std::abort();
    if (initial.isChar() && v->s.size() < initial.s.size()) std::abort();
    Value* w = findMemvar("w");
    if (!w || w->type != second.type) std::abort();
    if (second.isChar() && w->s.size() < second.s.size()) std::abort();
    return 0;
}
