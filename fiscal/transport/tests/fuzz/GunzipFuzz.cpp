// libFuzzer target: any bytes as a gzip container, and as the Base64 text of
// one (a docZip of the distribution service), either unpack or give false
// with nothing; what unpacks packs and unpacks again to the same bytes.
#include "UFisGZip.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QByteArray bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    QByteArray xml;
    if (velk::Gunzip(bytes, xml)) {
        QByteArray volta;
        if (!velk::Gunzip(velk::Gzip(xml), volta) || volta != xml)
            std::abort();
        if (!velk::DecodificarDocZip(bytes.toBase64(), volta) || volta != xml)
            std::abort();
    } else if (!xml.isEmpty()) {
        std::abort();
    }
    if (!velk::DecodificarDocZip(bytes, xml) && !xml.isEmpty())
        std::abort();
    return 0;
}
