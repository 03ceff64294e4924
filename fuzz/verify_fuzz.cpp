// Fuzz target for the verifier's own reader (--verify): arbitrary bytes as a
// table, its memo file and an index, checked as `dovrel --verify` checks
// them. It must end (no memo, chain or tree may keep it reading), never
// crash, answer only with the statuses it documents (0 sound, 2 damaged,
// 4 unreadable), and change no byte of the files it checks.
//
// Input: bytes 0-1 = length D of the table part, bytes 2-3 = length M of
// the memo part (little-endian), then D bytes of table, M bytes of memo
// file, and the rest as the index (none when empty). The files live on the
// memory file system (see fuzztemp.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "fuzztemp.h"

using namespace dovrel;

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putFile(const std::string& path, const uint8_t* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n && std::fwrite(data, 1, n, f) != n) std::abort();
    std::fclose(f);
}

FILE* sink() {
    static FILE* f = std::fopen("/dev/null", "w");
    if (!f) std::abort();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (4u << 20)) return 0;
    size_t dbfLen = static_cast<size_t>(data[0] | data[1] << 8);
    size_t memoLen = static_cast<size_t>(data[2] | data[3] << 8);
    size_t rest = size - 4;
    if (dbfLen > rest) dbfLen = rest;
    if (memoLen > rest - dbfLen) memoLen = rest - dbfLen;
    const uint8_t* dbf = data + 4;
    const uint8_t* memo = dbf + dbfLen;
    const uint8_t* ntx = memo + memoLen;
    const size_t ntxLen = rest - dbfLen - memoLen;

    const std::string dir = fuzz::scratchFolder("dovrel-verify-fuzz");
    const std::string table = dir + "/t.dbf", memoFile = dir + "/t.dbt", index = dir + "/t.ntx";
    putFile(table, dbf, dbfLen);
    putFile(memoFile, memo, memoLen);
    std::vector<std::string> args = {table};
    if (ntxLen) {
        putFile(index, ntx, ntxLen);
        args.push_back(index);
    } else {
        std::remove(index.c_str());
    }

    BatchStreams io;
    io.out = sink();
    io.err = sink();
    io.progress = false;
    int status = batchVerify(args, io);
    if (status != kBatchOk && status != kBatchDamaged && status != kBatchIoFailure) {
        std::fprintf(stderr, "unexpected status %d\n", status);
        std::abort();
    }
    // Checking reads; it never writes.
    if (contents(table) != std::string(reinterpret_cast<const char*>(dbf), dbfLen) ||
        contents(memoFile) != std::string(reinterpret_cast<const char*>(memo), memoLen) ||
        (ntxLen && contents(index) != std::string(reinterpret_cast<const char*>(ntx), ntxLen))) {
        std::fprintf(stderr, "--verify changed a file\n");
        std::abort();
    }
    return 0;
}
