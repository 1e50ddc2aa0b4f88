// The reports of a cancellation event and of a number voiding, both answered
// by the fake tax authority, as PDFs read back with pdftotext.
#include "EventosTeste.h"
#include "ReciboTeste.h"
#include "UFisInutNFe.h"
#include "UFisNFeWSInutilizacao.h"
#include "UFisNFeWebServices.h"
#include "URelogio.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

void LigaModelos(TFisNFeDANFCEFR& danfe, TFisNFe& nfe) {
    danfe.SetFisNFe(&nfe);
    danfe.SetMostraPreview(false);
    danfe.SetFastFile(Modelo(QStringLiteral("DANFeNFCe5_00.fr3")));
    danfe.SetFastFileEvento(Modelo(QStringLiteral("EventosNFCe.fr3")));
    danfe.SetFastFileInutilizacao(Modelo(QStringLiteral("INUTILIZACAONFCE.fr3")));
}

} // namespace

TEST(EventoPdf, CancelamentoRegistrado) {
    FixaRelogio(kMomentoEventos);
    AmbienteSefaz a;
    NotaFiscal& nota = NotaAssinada(a);
    nota.NFe().procNFe.nProt = QStringLiteral("135240000004321");
    const QString chave = ChaveDaNota(nota);
    EventoCancelamento(a.nfe, QStringLiteral("Cliente desistiu da compra no caixa"));
    // The note was signed here, never sent: the authority is told to
    // register the event as it would for a note it holds.
    a.sefaz.define(ServicoSefaz::RecepcaoEvento, CenarioSefaz::Codigo(128, 135));
    ASSERT_TRUE(a.nfe.EnviarEvento(1));
    const TRetInfEvento& ret = a.nfe.EventoNFe().Evento()[0].RetInfEvento;
    ASSERT_EQ(ret.cStat, 135);

    TFisNFeDANFCEFR danfe;
    LigaModelos(danfe, a.nfe);
    QTemporaryDir pasta;
    danfe.SetPathPDF(pasta.filePath(QStringLiteral("eventos")));
    danfe.ImprimirEVENTOPDF(&nota.NFe());

    const QString arquivo = pasta.filePath(QStringLiteral("eventos/110111") + chave +
                                           QStringLiteral("01-procEventoNFe.pdf"));
    EXPECT_EQ(danfe.ArquivoPDF(), arquivo);
    ASSERT_TRUE(QFileInfo(arquivo).isFile());
    GuardaPdf(arquivo, QStringLiteral("EventosNFCe-cancelamento.pdf"));
    const std::string t = TextoDoPdf(arquivo).toStdString();
    EXPECT_THAT(t, HasSubstr("CANCELAMENTO DE NF-e"));
    EXPECT_THAT(t, HasSubstr("Cliente desistiu da compra no caixa"));
    EXPECT_THAT(t, HasSubstr(ret.nProt.toStdString()));
    EXPECT_THAT(t, HasSubstr(FormatarChaveAcesso(chave).toStdString()));
    EXPECT_THAT(t, HasSubstr("MERCADINHO BOM PRECO LTDA")); // the document is there
    EXPECT_EQ(danfe.Dados().frxReport().Variaveis.value(QStringLiteral("PossuiNFe")),
              QStringLiteral("'S'"));

    // Without a document passed the note is found by the event's key.
    danfe.SetIndexImpressaoIndividual(0);
    QBuffer fluxo;
    fluxo.open(QIODevice::WriteOnly);
    danfe.ImprimirEVENTOPDF(fluxo);
    EXPECT_TRUE(fluxo.data().startsWith("%PDF-"));
    EXPECT_EQ(danfe.IndexImpressaoIndividual(), 1);

    // Without a matching note "PossuiNFe" stays unset and the document tables
    // keep what they had.
    const QString antes =
        danfe.Dados().Tabela(QStringLiteral("Identificacao")).Texto(QStringLiteral("Id"));
    a.nfe.NotasFiscais().Clear();
    QBuffer outro;
    outro.open(QIODevice::WriteOnly);
    danfe.ImprimirEVENTOPDF(outro);
    EXPECT_FALSE(danfe.Dados().frxReport().Variaveis.contains(QStringLiteral("PossuiNFe")));
    EXPECT_EQ(danfe.Dados().Tabela(QStringLiteral("Identificacao")).Texto(QStringLiteral("Id")),
              antes);
    // The cleared note is not kept as the printed document (it is gone).
    EXPECT_EQ(danfe.Dados().FNFe, nullptr);
    // Nor by a DANFE print of the emptied list, which has nothing to print.
    EXPECT_EQ(danfe.PreparedReport(), nullptr);
    EXPECT_EQ(danfe.Dados().FNFe, nullptr);

    // An empty event list has nothing to print.
    a.nfe.EventoNFe().Evento().Clear();
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirEVENTOPDF(outro); }),
              QStringLiteral("Evento não foi assinalado."));
}

TEST(InutilizacaoPdf, NumeracaoInutilizada) {
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    AmbienteSefaz a;
    TFisNFeDANFCEFR danfe;
    LigaModelos(danfe, a.nfe);
    EXPECT_EQ(MensagemDe([&] { danfe.ImprimirINUTILIZACAOPDF(); }),
              QStringLiteral("INUTILIZAÇÃO não foi assinalada."));

    a.nfe.WebServices().Inutiliza(QStringLiteral("11.222.333/0001-81"),
                                  QStringLiteral("Numeração pulada por falha do sistema"), 2024, 65,
                                  1, 10, 12);
    const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
    ASSERT_EQ(inu.cStat(), 102);
    ASSERT_TRUE(a.nfe.InutNFe().LerXML(inu.NomeArquivo()));

    QTemporaryDir pasta;
    danfe.SetPathPDF(pasta.path());
    danfe.ImprimirINUTILIZACAOPDF();
    const QString arquivo =
        pasta.filePath(SomenteChave(inu.ID()) + QStringLiteral("-procInutNFe.pdf"));
    EXPECT_EQ(danfe.ArquivoPDF(), arquivo);
    ASSERT_TRUE(QFileInfo(arquivo).isFile());
    GuardaPdf(arquivo, QStringLiteral("INUTILIZACAONFCE.pdf"));
    const std::string t = TextoDoPdf(arquivo).toStdString();
    EXPECT_THAT(t, HasSubstr("de 10 a 12"));
    EXPECT_THAT(t, HasSubstr("Numeração pulada por falha do sistema"));
    EXPECT_THAT(t, HasSubstr("HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    EXPECT_THAT(t, HasSubstr(inu.Protocolo().toStdString()));
    EXPECT_THAT(t, HasSubstr("11.222.333/0001-81"));
}
