// Writes the name table the project ships: make_name_table <path>.
#include "twain/data/name_table.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <name table path>\n", argv[0]);
        return 2;
    }
    if (!twain::WriteNameTable(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
