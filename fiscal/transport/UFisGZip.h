#pragma once
// gzip containers of the web services: the zipped authorisation batch goes
// out compressed, and the distribution service sends each document it
// delivers compressed (docZip). Both ways take and give the bytes as they
// are: XML travels as UTF-8 and is never transcoded here.
#include <QByteArray>

namespace velk {

// The bytes compressed in a gzip container; raises EFisDFeException when
// compression fails.
QByteArray Gzip(const QByteArray& dados);

// The bytes of a gzip container; false (and `dados` empty) when the
// container is broken, cut short or would unpack past a sane size.
[[nodiscard]] bool Gunzip(const QByteArray& compactado, QByteArray& dados);

// A document of the distribution service: Base64 of gzip. False (and `xml`
// empty) when either layer does not decode.
[[nodiscard]] bool DecodificarDocZip(const QByteArray& base64, QByteArray& xml);

} // namespace velk
