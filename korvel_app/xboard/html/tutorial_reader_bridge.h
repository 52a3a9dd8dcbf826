#pragma once

// The one script the reader document runs: it routes clicks to the application (links, copy
// buttons, jumps), scrolls in-page anchors, stops form submissions and shows images in a zoomable
// preview. It reaches the application through the web view's host interface
// (window.korvelReader.callHandler(name, value), announced by the "korvelReaderReady" event) and
// reports "__xb_tutorial_ready__" on the console once it is set up.

#include <QString>

namespace korvel::xboard::html {

// The script's text; it never holds "</script".
const QString& tutorialReaderBridgeScript();

}  // namespace korvel::xboard::html
