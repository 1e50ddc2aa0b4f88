// The 40-column text printer: lines placed by number and column, CP1252
// text with CR LF, to a file and to a raw CUPS queue.
#include "UFisRDprint.h"
#include "CupsPrivado.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Imprime(TFisRDprint& rd) {
    rd.Abrir();
    rd.Imp(1, 1, QStringLiteral("Lançamento"));
    rd.Imp(3, 5, QStringLiteral("R$ 50,00"));
    rd.Imp(3, 1, QStringLiteral("Val"));
    rd.Fechar();
}

const QByteArray Esperado = QByteArray("Lan\xE7"
                                       "amento\r\n\r\nVal R$ 50,00\r\n");

} // namespace

TEST(FisRDprint, LinhasEmCp1252ComCrLfNumArquivo) {
    QTemporaryDir pasta;
    TFisRDprint rd;
    rd.Destino = pasta.path() + QStringLiteral("/recibo.txt");
    Imprime(rd);
    QFile f(rd.Destino);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(' ').toStdString(), Esperado.toHex(' ').toStdString());
    EXPECT_FALSE(rd.Aberto());
}

TEST(FisRDprint, FilaCupsRawEDestinoInalcancavel) {
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    QString erro;
    ASSERT_TRUE(cups.criaFila(QStringLiteral("Recibos"), &erro)) << erro.toStdString();
    TFisRDprint rd;
    rd.Destino = QStringLiteral("RAW:Recibos");
    Imprime(rd);
    const QList<int> jobs = cups.aguardaJobs(QStringLiteral("Recibos"), 1);
    ASSERT_EQ(jobs.size(), 1) << cups.finalDoLog().toStdString();
    EXPECT_EQ(cups.bytesDoJob(jobs[0]).toHex(' ').toStdString(), Esperado.toHex(' ').toStdString());
    // The same object is used again after Fechar, now with a folder that does not exist.
    rd.Destino = QStringLiteral("/nao/existe/recibo.txt");
    EXPECT_THROW(Imprime(rd), EFisRDprint);
}
