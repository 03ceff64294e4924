// dovrel_mkdemo FOLDER: the demo tables for `make run` and the terminal
// tests, written by the same code as `dovrel --demo FOLDER`.
#include <cstdio>

#include "batch/batchdemo.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dovrel_mkdemo FOLDER\n");
        return 2;
    }
    return dovrel::batchDemo({argv[1]}, {});
}
