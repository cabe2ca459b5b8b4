/*
 * Hands the process's arguments to StowlyApp::main and returns its exit code.
 */
#include "StowlyApp.h"

int main(int argc, char** argv) {
    return StowlyApp::main(argc, argv);
}
