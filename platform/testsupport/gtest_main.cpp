// The main of every test executable of one folder.
#include "platform/testsupport/test_main.h"

int main(int argc, char** argv) { return korvel::testing::runTests(argc, argv); }
