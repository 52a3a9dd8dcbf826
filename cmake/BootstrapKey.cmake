# The bootstrap key is a build setting, never a constant in the code; this is its default. The
# application opens its bootstrap documents with it and the stand-in panel seals them with it.
include_guard(GLOBAL)
set(KORVEL_BOOTSTRAP_KEY "Hs2pVqN8xWcE4rTfZ1mKuB9dYgJo6LiRa3PwXeD5nSk=" CACHE STRING "Bootstrap key (base64, 32 bytes)")
