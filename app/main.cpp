// The dictionary program.
#include "app/program.h"

int main(int argc, char** argv) {
    return ZorvalinMain(argc, argv);
}
