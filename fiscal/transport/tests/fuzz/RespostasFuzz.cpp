// libFuzzer target: any bytes given to each reader of the tax authority's
// answers either read, give false, or raise the refusal of outside XML;
// nothing else (crash, hang, leak, sanitizer report).
#include "UFisConsStatServ.h"
#include "UFisInutNFe.h"
#include "UFisRetConsReciDFe.h"
#include "UFisRetConsSitNFe.h"
#include "UFisRetEnvDFe.h"
#include "UFisRetEnvEvento.h"
#include "UFisXml.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

template <class Leitor> void Le(const QByteArray& xml) {
    Leitor leitor;
    leitor.XmlRetorno = xml;
    try {
        leitor.LerXml();
    } catch (const velk::EFisXmlRecusado&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QByteArray xml(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    Le<velk::TRetConsStatServ>(xml);
    Le<velk::TRetConsSitNFe>(xml);
    Le<velk::TretEnvDFe>(xml);
    Le<velk::TRetEventoNFe>(xml);
    Le<velk::TRetInutNFe>(xml);
    velk::TRetConsReciDFe recibo(QStringLiteral("NFe"));
    recibo.Leitor.Arquivo = QString::fromUtf8(xml);
    try {
        recibo.LerXML();
    } catch (const velk::EFisXmlRecusado&) {
    }
    return 0;
}
