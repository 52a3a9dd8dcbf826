#pragma once

#include <string_view>

namespace korvel::testing {

// Runs the tests of a test executable: a Qt application on the offscreen platform, so that
// event loops, timers and widgets work without a display.
//
// `areas` lists "link=/folder/" entries separated by '|', for an executable that holds the tests
// of several folders: called through one of those links with no filter of its own, it runs (and
// lists) only the tests whose sources lie in that link's folder. An entry may instead name the
// link's sources, separated by ',' ("link=/a/x_test.cpp,/b/y_test.cpp").
int runTests(int argc, char** argv, std::string_view areas = {});

}  // namespace korvel::testing
