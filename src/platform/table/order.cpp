// The one key compiler, installed by the expression services at start-up and
// used by the index orders to turn key expression text into a block.
#include "platform/table/order.h"

namespace dovrel {

namespace {
KeyCompiler& compilerSlot() {
    static KeyCompiler compiler;
    return compiler;
}
}  // namespace

void setKeyCompiler(KeyCompiler compiler) { compilerSlot() = std::move(compiler); }

const KeyCompiler& keyCompiler() { return compilerSlot(); }

}  // namespace dovrel
