#pragma once
// Helpers of the receipt printer tests: a component wired to a fake printer,
// and byte strings written as hexadecimal.
#include "ImpressoraPosFalsa.h"
#include "UFisPosPrinter.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace posteste {

inline QByteArray hex(const char* texto) {
    return QByteArray::fromHex(QByteArray(texto).replace(' ', ""));
}

inline std::string mostra(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper().toStdString();
}

// A component on a fake printer; `envia` runs a print and returns exactly the
// bytes it produced (a marker written after it tells where it ends).
struct Bancada {
    explicit Bancada(TFisPosPrinterModelo modelo, velk::teste::ImpressoraPosFalsa::Meio meio =
                                                      velk::teste::ImpressoraPosFalsa::Meio::Tcp)
        : fake(meio) {
        // A Daruma questions the printer when activated on a network port.
        fake.responde(hex("1B C7"), "1.00\r");
        fake.responde(hex("1B C3"), "2000\r");
        fake.responde(hex("1B E5"), QByteArray("000000001000") + QByteArray(27, '0') + "2\r");
        pp.SetModelo(modelo);
        pp.SetPorta(fake.porta());
        pp.Device()->TimeOut = 3000;
    }

    template <typename F> QByteArray envia(F&& impressao) {
        static const QByteArray marca("\x01<<fim-da-impressao>>\x01");
        fake.limpa();
        impressao();
        pp.Device()->EnviaString(marca);
        QByteArray r;
        for (int i = 0; i < 400 && !r.endsWith(marca); ++i)
            r = fake.aguarda(fake.recebido().size() + 1, 50);
        EXPECT_TRUE(r.endsWith(marca)) << "a impressão não terminou: " << mostra(r);
        r.chop(marca.size());
        return r;
    }

    velk::teste::ImpressoraPosFalsa fake;
    TFisPosPrinter pp;
};

} // namespace posteste
