// libFuzzer target: any bytes as a tax-estimate table import without a crash;
// every record kept has finite rates of zero or more.
#include "UFisIBPTax.h"

#include <QBuffer>
#include <QByteArray>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    QByteArray bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    QBuffer arquivo(&bytes);
    arquivo.open(QIODevice::ReadOnly);
    TFisIBPTax ibpt;
    ibpt.OnErroImportacao = [](const QString&, const QString&) {};
    try {
        ibpt.AbrirTabela(arquivo);
    } catch (const std::exception&) {
        // an empty text: "Arquivo de itens não foi baixado!"
    }
    for (int i = 0; i < ibpt.Itens().Count(); ++i) {
        const TFisIBPTaxRegistro& r = ibpt.Itens()[i];
        for (const double taxa : {r.FederalNacional, r.FederalImportado, r.Estadual, r.Municipal})
            if (!std::isfinite(taxa) || taxa < 0)
                std::abort();
    }
    return 0;
}
