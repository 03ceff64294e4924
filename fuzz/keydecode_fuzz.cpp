// Fuzz target for the key decoder: any byte stream, cut into reads at
// places the input chooses and fed at advancing times, must decode without
// a crash, give only well-formed events (a paste holds characters only),
// and leave nothing pending once the Esc delay and the paste wait have
// passed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/input.h"
#include "platform/console/keys.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void drain(dovrel::KeyDecoder& d, int64_t now) {
    dovrel::InputEvent ev;
    for (int i = 0; i < 1 << 20 && d.next(ev, now); ++i) {
        switch (ev.kind) {
            case dovrel::InputEvent::Kind::Key: check(ev.key != 0); break;
            case dovrel::InputEvent::Kind::Mouse:
                check(ev.row >= 0 && ev.col >= 0);
                check((ev.buttons & ~7) == 0);
                break;
            case dovrel::InputEvent::Kind::Paste:
                // Pasted text is characters only: nothing in it acts as a key.
                check(!ev.text.empty() && ev.text.size() <= dovrel::kPasteLimit);
                for (int k : ev.text)
                    check((k >= 32 && k <= 126) || (k >= 128 && k <= 255) || dovrel::isUnicodeKey(k));
                break;
            case dovrel::InputEvent::Kind::None: break;
            case dovrel::InputEvent::Kind::Resize:
                check(false);  // the decoder never makes these
                break;
        }
        check((d.flags() & ~0xFu) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the read size pattern; the rest is the stream.
    const size_t step = 1 + data[0] % 16;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    dovrel::KeyDecoder d;
    int64_t now = 0;
    for (size_t pos = 0; pos < in.size(); pos += step) {
        d.feed(in.substr(pos, step), now);
        drain(d, now);
        now += (data[0] & 0x80) ? dovrel::KeyDecoder::kEscDelayMs : 1;
    }
    // Past both waits: an unfinished Esc sequence and a paste without its end.
    now += dovrel::KeyDecoder::kPasteIdleMs;
    drain(d, now);
    check(d.deadline() == -1);
    return 0;
}
