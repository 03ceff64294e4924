// Feeds arbitrary bytes to the NTX reader as an index file: opening, the
// checker, walks both ways, seeks, and on files the checker passes, inserts
// and removes followed by the checker again. Damage must come back as error
// 32 (or 30 for an update of an index kind that is not maintained), never
// as a crash, a hang or undefined behaviour; an update of a sound file must
// leave it sound.
//
// The seeds (fuzz/corpus/ntx_fuzz) are small indexes this program wrote: an
// empty one, one level, two levels, and one changed key by key (permuted
// slot tables, split pages), so that mutations start from sound trees.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzztemp.h"
#include "platform/table/ntxfile.h"

using namespace dovrel;

namespace {

std::string scratchPath() { return fuzz::scratchFolder("dovrel-ntx-fuzz") + "/f.ntx"; }

void expectDamageCode(const NtxFailure& f) {
    if (f.error.GENCODE != EG_CORRUPTION && f.error.GENCODE != EG_UNSUPPORTED) {
        std::fprintf(stderr, "unexpected error %d: %s\n", f.error.GENCODE,
                     f.error.DESCRIPTIO.value_or("").c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string path = scratchPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    try {
        auto f = NtxFile::open(path, false, false);
        bool sound = f->check().empty();
        uint64_t steps = 0;
        for (uint32_t r = f->first(); r != 0 && steps < 200000; r = f->next()) ++steps;
        for (uint32_t r = f->last(); r != 0 && steps < 400000; r = f->prev()) ++steps;
        bool exact = false;
        std::string key = f->cursorKey();
        f->seek("", exact);
        f->seek(std::string(f->keySize(), 'M'), exact);
        f->seek(std::string(f->keySize() + 3, '\xff'), exact);
        if (sound && f->maintainable()) {
            for (uint32_t i = 0; i < 40; ++i) {
                std::string k(f->keySize(), static_cast<char>('A' + i % 26));
                f->insert(k, 100000 + i);
            }
            for (uint32_t i = 0; i < 40; i += 2) {
                std::string k(f->keySize(), static_cast<char>('A' + i % 26));
                if (!f->remove(k, 100000 + i)) std::abort();
            }
            if (f->first() != 0 && !f->removeRecno(f->first())) std::abort();
            auto problems = f->check();
            if (!problems.empty()) {
                std::fprintf(stderr, "sound file damaged by an update: %s\n", problems.front().c_str());
                std::abort();
            }
        }
    } catch (const NtxFailure& f) {
        expectDamageCode(f);
    }
    ::unlink(path.c_str());
    return 0;
}
