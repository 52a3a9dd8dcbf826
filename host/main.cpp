#include "host/runner.h"

int main(int argc, char** argv) { return vornix::run(argc, argv); }
