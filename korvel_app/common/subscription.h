#pragma once

// A profile's document on disk and the download of a subscription: the body is decoded when
// compressed, the two informative headers are read, and every new document goes to a
// temporary file beside the profile's file, is checked there, and only then replaces it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "korvel_app/common/atomic_file.h"

namespace korvel::models {
struct Profile;
}

namespace korvel::common {

class Request;

// Checks a new profile document at `path`, which it may rewrite (decrypted, converted): nothing
// when the document is good, else the message that rejects it.
using ProfileFileValidator =
    std::function<QCoro::Task<std::optional<std::string>>(std::string path, std::string ageSecretKey)>;

struct ProfileFileOptions {
  // The profile documents are "profiles/<id>.yaml" below it.
  std::string dataDir;
  // How a checked document is moved over the profile's file.
  AtomicWriteOptions writes;
};

// The decoded body when `bytes` start as gzip (31, 139) or zlib (120 and a second byte that
// makes a header checksum); the bytes unchanged otherwise, and also when the compressed data
// is malformed or cut short. A body that decodes to more than `maxBytes` fails.
QByteArray decodeSubscriptionBytes(const QByteArray& bytes, std::int64_t maxBytes);

// Whether the file starts with the armour line of an age-encrypted file; false when it cannot
// be read.
bool isAgeEncryptedFile(const std::string& path);

// Stores `bytes` as the profile's document: written to a new temporary file in the profiles
// folder, checked by `validator` (a message fails with MessageException), then renamed over
// the profile's file. On any failure the temporary file is removed and the profile's file is
// left as it was. Answers the profile stamped with the current local time; the record is not
// stored.
QCoro::Task<models::Profile> saveFile(models::Profile profile, QByteArray bytes, ProfileFileValidator validator,
                                      ProfileFileOptions options);

// Downloads the profile's URL and stores the body with saveFile. The profile's label, when
// blank, becomes the file name the server gives (else the URL's file name, else its host, else
// the id); its subscription information becomes what the server reports (zeros without the
// header). A repeated header is read with its first value. A refused body that is a web page
// or plain text fails with NotAProfileException instead of the validator's message; so does an
// empty document (blanks and comments at most), before anything is stored.
QCoro::Task<models::Profile> fetchRemote(models::Profile profile, ProfileFileValidator validator,
                                         ProfileFileOptions options, Request& request);

}  // namespace korvel::common
