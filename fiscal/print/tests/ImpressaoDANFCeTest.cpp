// The receipt sent to a printer: a private CUPS scheduler with a file-backed
// queue keeps what the printer would get; and the preview, answered through
// the modal seam.
#include "CupsPrivado.h"
#include "ReciboTeste.h"
#include "VelkTeste.h"

#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

// The text of the PDF a job carried.
QString TextoDoJob(const CupsPrivado& cups, int job) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("job.pdf"));
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(cups.bytesDoJob(job));
    f.close();
    GuardaPdf(arquivo, QStringLiteral("DANFeNFCe5_00-cups-job%1.pdf").arg(job));
    return TextoDoPdf(arquivo);
}

} // namespace

TEST(ImpressaoDANFCe, ImprimeNaFilaCups) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.ativo()) << cups.erro().toStdString();
    // The Windows printer name as the terminal's settings give it.
    const QString impressora = QStringLiteral("DANFE Caixa 1");
    const QString fila = QStringLiteral("DANFE_Caixa_1");
    QString erro;
    ASSERT_TRUE(cups.criaFila(fila, &erro)) << erro.toStdString();

    Recibo r;
    r.danfe.SetImpressora(impressora);
    r.danfe.ImprimirDANFE(&r.Nota().NFe());
    QList<int> jobs = cups.aguardaJobs(fila, 1);
    ASSERT_EQ(jobs.size(), 1) << cups.finalDoLog().toStdString();
    const std::string t = TextoDoJob(cups, jobs[0]).toStdString();
    EXPECT_THAT(t, HasSubstr("MERCADINHO BOM PRECO LTDA"));
    EXPECT_THAT(t, HasSubstr("FURADEIRA DE IMPACTO 800W"));
    EXPECT_THAT(t, HasSubstr("Troco R$ 120,50"));
    EXPECT_THAT(t, HasSubstr(FormatarChaveAcesso(r.Chave()).toStdString()));
    EXPECT_THAT(t, HasSubstr("CONSUMIDOR NÃO IDENTIFICADO"));

    // A cancelled receipt to the same queue: one more job.
    r.danfe.ImprimirDANFECancelado(&r.Nota().NFe());
    EXPECT_FALSE(r.danfe.Cancelada);
    jobs = cups.aguardaJobs(fila, 2);
    ASSERT_EQ(jobs.size(), 2) << cups.finalDoLog().toStdString();
    EXPECT_THAT(TextoDoJob(cups, jobs[1]).toStdString(), HasSubstr("NFE CANCELADA"));

    // A queue the scheduler does not have is named in the error.
    r.danfe.SetImpressora(QStringLiteral("Balcao"));
    EXPECT_EQ(MensagemDe([&] { r.danfe.ImprimirDANFE(&r.Nota().NFe()); }),
              QStringLiteral("Impressora \"Balcao\" não encontrada."));
    EXPECT_THAT(TextoLog().toStdString(), HasSubstr("Impressora \"Balcao\" não encontrada."));
    EXPECT_EQ(cups.jobsConcluidos(fila).size(), 2);
}

TEST(ImpressaoDANFCe, PreviaPeloSeloModal) {
    Recibo r;
    r.danfe.SetMostraPreview(true);
    bool mostrada = false;
    RoteiroModal roteiro;
    roteiro.espera(QStringLiteral("Visualização"), [&](QDialog& janela) {
        mostrada = true;
        janela.resize(500, 700);
        janela.grab().save(PastaSaidaTeste(QStringLiteral("screens")) +
                           QStringLiteral("/danfe-previa.png"));
        janela.reject();
    });
    r.danfe.ImprimirDANFE(&r.Nota().NFe());
    EXPECT_TRUE(mostrada);
    EXPECT_EQ(roteiro.vistas(), 1);
}
