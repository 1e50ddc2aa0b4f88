#pragma once
// The NFC-e of the tests (testing/data/nfce.xml, schema-valid once signed),
// optionally grown to any number of items by repeating its one item, its
// totals and payment the items' sums.
#include "VelkTeste.h"

#include <QByteArray>
#include <QFile>
#include <stdexcept>

namespace velk::teste {

inline QByteArray NfceTeste() {
    QFile arquivo(PastaDados() + QStringLiteral("/nfce.xml"));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error("nfce.xml não encontrado em testing/data");
    return arquivo.readAll();
}

inline QByteArray NfceComItens(int itens) {
    QByteArray nfce = NfceTeste();
    const QByteArray abertura = QByteArrayLiteral("<det nItem=\"1\">");
    const qsizetype inicio = nfce.indexOf(abertura);
    const qsizetype fim = nfce.indexOf(QByteArrayLiteral("</det>"), inicio) + 6;
    const QByteArray corpo = nfce.mid(inicio + abertura.size(), fim - inicio - abertura.size());
    QByteArray dets;
    for (int i = 1; i <= itens; ++i)
        dets += QByteArrayLiteral("<det nItem=\"") + QByteArray::number(i) + "\">" + corpo;
    nfce.replace(inicio, fim - inicio, dets);
    // The totals and the payment are the sums of the items (1.00 each, 0.30
    // of approximate taxes), as the tax authority checks them.
    const auto reais = [](qint64 centavos) {
        return QByteArray::number(centavos / 100) + '.' +
               QByteArray::number(centavos % 100).rightJustified(2, '0');
    };
    const qsizetype total = nfce.indexOf(QByteArrayLiteral("<total>"));
    QByteArray fimDoDocumento = nfce.mid(total);
    fimDoDocumento.replace(QByteArrayLiteral("<vProd>1.00</vProd>"),
                           "<vProd>" + reais(100 * itens) + "</vProd>");
    fimDoDocumento.replace(QByteArrayLiteral("<vNF>1.00</vNF>"),
                           "<vNF>" + reais(100 * itens) + "</vNF>");
    fimDoDocumento.replace(QByteArrayLiteral("<vTotTrib>0.30</vTotTrib>"),
                           "<vTotTrib>" + reais(30 * itens) + "</vTotTrib>");
    fimDoDocumento.replace(QByteArrayLiteral("<vPag>1.00</vPag>"),
                           "<vPag>" + reais(100 * itens) + "</vPag>");
    return nfce.left(total) + fimDoDocumento;
}

} // namespace velk::teste
