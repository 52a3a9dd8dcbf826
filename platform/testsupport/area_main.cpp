// The main of an executable that holds the tests of several folders (korvel_test_group).
#include "platform/testsupport/test_main.h"

int main(int argc, char** argv) { return korvel::testing::runTests(argc, argv, KORVEL_TEST_AREAS); }
