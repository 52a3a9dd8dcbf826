#pragma once

// The keyring module (libkorvel_keyring.so) and its one entry point. The keyring's client
// (qtkeychain, and through it the session bus's libraries) lives in this module rather than
// in the programs, which open it from their lib folder on the first keyring call: a start
// that never reaches the keyring never loads it.
//
// Plain C across the boundary: the module and the program share nothing but Qt Core and the
// types below.

#include <stddef.h>

extern "C" {

enum KorvelKeyringOperation { korvelKeyringRead = 0, korvelKeyringWrite = 1, korvelKeyringRemove = 2 };

enum KorvelKeyringStatus {
  korvelKeyringOk = 0,
  korvelKeyringNotFound = 1,
  korvelKeyringAccessDenied = 2,
  korvelKeyringNoBackend = 3,
  korvelKeyringFailed = 4,
};

// A job's answer: `data` is what a read found; `error` the keyring's own description of a
// failure. Both are valid only during the callback.
struct KorvelKeyringAnswer {
  int status;
  const char* data;
  size_t dataSize;
  const char* error;
  size_t errorSize;
};

typedef void (*KorvelKeyringDone)(void* context, const KorvelKeyringAnswer* answer);

// Texts are UTF-8 with their sizes; `secret` is used by writes only. The module copies what it
// needs before the call returns.
struct KorvelKeyringRequest {
  int operation;
  const char* service;
  size_t serviceSize;
  const char* key;
  size_t keySize;
  const char* secret;
  size_t secretSize;
  KorvelKeyringDone done;
  void* context;
};

// Starts a keyring job on the calling thread's event loop. `done` is called exactly once with
// `context`, from that loop and never inside this call, however long the job takes.
typedef void (*KorvelKeyringStart)(const KorvelKeyringRequest* request);
}

// The entry point's symbol and the module's file name.
inline constexpr char kKorvelKeyringStartSymbol[] = "korvel_keyring_start_v1";
inline constexpr char kKorvelKeyringModuleName[] = "libkorvel_keyring.so";
