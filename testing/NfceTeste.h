#pragma once
// The NFC-e of the tests (testing/data/nfce.xml, schema-valid once signed),
// optionally grown to any number of items by repeating its one item.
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
    return nfce.replace(inicio, fim - inicio, dets);
}

} // namespace velk::teste
