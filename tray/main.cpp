// The tray agent. Its arguments are ignored.
#include "tray/program.h"

int main(int argc, char** argv) {
    return ZorvtrayMain(argc, argv);
}
