// `dovrel --lock-selftest DIR`: checks from two processes that the folder's
// file system shares Dovrel's locks between them (record lock, file lock,
// append lock and exclusive open each refused to the other process at once
// and granted at once after release) and that a record written under the
// lock by one is read by the other. Prints one line a check on `io.out`;
// returns kBatchOk only when every check held, kBatchDamaged when one
// failed, kBatchUsage or kBatchIoFailure when the test could not be run.
#pragma once

#include <string>
#include <vector>

#include "batch/batch.h"

namespace dovrel {

int batchLockSelftest(const std::vector<std::string>& args, const BatchStreams& io);

}  // namespace dovrel
