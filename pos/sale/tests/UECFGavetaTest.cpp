// The cash drawer through a private CUPS queue and the cash addition with its
// 40-column receipt printed to a file.
#include "CupsPrivado.h"
#include "MundoFechamento.h"
#include "MundoVenda.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UIniFile.h"
#include "UPortas.h"
#include "VelkTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using velk::teste::RoteiroModal;

namespace {

// Turns raw bytes into upper-case pairs separated by spaces, so the bytes 0x1B 0x70 become "1B
// 70". Expected values in this form can be compared as text, and a failed check prints something
// readable.
std::string Hex(const QByteArray& b) {
    return b.toHex(' ').toUpper().toStdString();
}

} // namespace

TEST(AbreGaveta, PelaFilaDaImpressoraDoCaixa) {
    teste::MundoVenda mundo;
    velk::teste::CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    ImpressoraNFCe = QStringLiteral("Térmica Caixa 1");
    const QString fila = velk::NomeFilaCups(ImpressoraNFCe);
    QString erro;
    ASSERT_TRUE(cups.criaFila(fila, &erro)) << erro.toStdString();
    struct Caso {
        int emissor;
        int modelo;
    };
    // No device first: nothing reaches the queue; then model 1 and a
    // negative model, both the ESC/POS drawer command.
    for (const Caso& c : {Caso{99, 1}, Caso{1, 1}, Caso{1, -1}}) {
        // The printer model is not a parameter of AbreGaveta, so it has to be in the global before
        // each call. The emitter is passed, but from the global set here.
        TipoEmissor = c.emissor;
        ModeloImpressora = c.modelo;
        AbreGaveta(TipoEmissor, IndiceGaveta);
    }
    TipoEmissor = 1;
    // Three calls but two jobs: the call with emitter 99 must leave none. The size check has to
    // stop the test on failure, because jobs[0] and jobs[1] are read next.
    const QList<int> jobs = cups.aguardaJobs(fila, 2);
    ASSERT_EQ(jobs.size(), 2) << cups.finalDoLog().toStdString();
    const std::string gaveta = "1B 32 1B 74 02 1B 70 00 32 C8";
    EXPECT_EQ(Hex(cups.bytesDoJob(jobs[0])), gaveta);
    EXPECT_EQ(Hex(cups.bytesDoJob(jobs[1])), gaveta);
    // Joins everything the queue received. Each command is 10 bytes, so the dump is the two
    // commands with one space between them, and any stray byte would show up here.
    EXPECT_EQ(Hex(cups.conteudoFila(fila)), gaveta + " " + gaveta);
    // A queue that does not exist: nothing shown, nothing raised.
    ImpressoraNFCe = QStringLiteral("Sem Fila");
    AbreGaveta(TipoEmissor, IndiceGaveta);
}

TEST(Suprimento, GravaInformaEImprimeORecibo) {
    teste::MundoVenda mundo;
    QTemporaryDir pasta;
    const QString recibo = pasta.path() + QStringLiteral("/recibo.txt");
    velk::TIniFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
    // Points the text printer at a file in the temporary folder. This must happen before
    // Suprimento runs, and the receipt is read back from the same path.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Impressoras"), QStringLiteral("Texto"), recibo));
    FantasiaEmpresa = QStringLiteral("MERCADINHO BOA VISTA");
    CNPJEmitente = QStringLiteral("11222333000181");
    NomeUsuario = QStringLiteral("MARIA");
    QString informa, pergunta;
    {
        // The answers are scripted before Suprimento is called, because its modal dialogs would
        // otherwise wait for a user. The texts captured in informa and pergunta are compared once
        // the block has ended.
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("SUPRIMENTO"), teste::Responde(informa))
            .espera(TituloVELK(), teste::Responde(pergunta));
        Suprimento(velk::Currency::DeInteiro(50));
    }
    EXPECT_EQ(informa.toStdString(), "Lançamento processado com sucesso!");
    EXPECT_EQ(pergunta.toStdString(), "Deseja Imprimir recibo?");
    // Joining the columns with '|' checks the whole row in one comparison. In SQL a NULL operand
    // makes the joined result NULL, so a single unset column fails the check.
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT VALOR || '|' || COO || '|' || COD_CAI || '|' || "
                                        "COD_EMP || '|' || TRIM(FORMA_PAGAMENTO) || '|' || "
                                        "COD_USU || '|' || DATA_HORA FROM SUPRIMENTOS_ECF"))
                  .toString()
                  .toStdString(),
              "50.00|0|1|1|DINHEIRO|2|2025-03-14 10:20:30.0000");
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT TRIM(MEIO_PAGAMENTO) || '|' || VALOR_PAGO || '|' "
                                        "|| TIPO_DOCUMENTO FROM MEIOS_PAGAMENTOS_ECF WHERE "
                                        "TIPO_DOCUMENTO = 'SUPRIMENTO'"))
                  .toString()
                  .toStdString(),
              "DINHEIRO|50.00|SUPRIMENTO");
    QFile f(recibo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QList<QByteArray> linhas = bytes.split('\n');
    ASSERT_EQ(linhas.size(), 15); // 14 lines, each ended by CR LF
    const QByteArray regua(40, '-');
    // Titles are centred in 40 columns. The 20-letter shop name plus a space on each side takes
    // 22, which leaves 18, or 9 dashes per side. The 14 digits below it get 13 spaces per side.
    const QByteArray esperado[14] = {"  ",
                                     "--------- MERCADINHO BOA VISTA ---------",
                                     "             11222333000181             ",
                                     regua,
                                     "Data e Hora: 14/03/25 10:20:30",
                                     regua,
                                     "NFC-e CX 1 - Vend: 2 - MARIA",
                                     regua,
                                     "-------------- SUPRIMENTO --------------",
                                     regua,
                                     "Valor: R$ 50,00",
                                     regua,
                                     "  ",
                                     "  "};
    // Splitting on LF leaves the CR at the end of each piece, so it is added to the expected text.
    // The fifteenth piece is the empty one after the last LF and is not compared. Failures report
    // the line number counted from 1.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(linhas[i].toStdString(), (esperado[i] + "\r").toStdString()) << i + 1;
}
