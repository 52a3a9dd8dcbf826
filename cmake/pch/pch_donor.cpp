// Compiles nothing of its own: the library exists to build the shared precompiled header.
