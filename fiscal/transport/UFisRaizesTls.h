#pragma once
// The trusted roots every TLS connection of the process checks its server
// against: the system's bundle and folder (the ones libcurl was built to
// read) plus the installation's extra authorities file, when one is set.
// Reading the system bundle costs tens of milliseconds; it is read once per
// process and the store is shared by every libcurl handle (an OpenSSL store
// is reference-counted and safe to share between connections and threads).
// An extra file is read once and again only when it changes on disk.
#include <QByteArray>
#include <cstdint>
#include <curl/curl.h>

namespace velk {

// Makes handle `c` verify its peer against the shared store for
// `arquivoCAExtra` (a path of this machine, or empty). Call it for every
// request after any curl_easy_reset; `arquivoCAExtra` must outlive the
// transfer. A roots file that cannot be read fails the connection with
// CURLE_SSL_CACERT_BADFILE.
[[nodiscard]] CURLcode UsaRaizesTls(CURL* c, const QByteArray& arquivoCAExtra);

// Counters for tests: how many times this process read the system bundle,
// and how many stores it built (one per extra file and version of it).
std::int64_t LeiturasRaizesSistema();
std::int64_t LojasRaizesMontadas();

} // namespace velk
