// The demo tables: `dovrel --demo DIR` writes a small customer table with
// memos and a name index into DIR, with the program's own engine, so that a
// newcomer (and an installed user) has something to try the program on.
// Tables already in DIR are left alone.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"

namespace dovrel {

// Writes the demo tables into args[0]; status kBatchOk, kBatchUsage or
// kBatchIoFailure (with a message on io.err).
int batchDemo(const std::vector<std::string>& args, const BatchStreams& io);

}  // namespace dovrel
