// The single receipt query against the fake authority: one request, the
// answer kept, the notes left as they are.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWebServices.h"
#include "UFisRetConsReciDFe.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// A signed receipt the authority took with a receipt number and kept in
// processing: the component's own polling gave up after one query.
struct LojaComRecibo {
    LojaComRecibo() {
        nota = &a.nfe.NotasFiscais().Add();
        TNFe nfe = ParaEnviar(NFCeBase());
        nfe.Ide.tpAmb = taHomologacao;
        nfe.infNFeSupl = TinfNFeSupl();
        nota->NFe() = nfe;
        a.nfe.NotasFiscais().Assinar();
        a.nfe.Configuracoes().WebServices().SetTentativas(0);
        a.nfe.Configuracoes().WebServices().SetAguardarConsultaRet(0);
        a.sefaz.enfileira(ServicoSefaz::Autorizacao, CenarioSefaz::Codigo(103));
        a.sefaz.enfileira(ServicoSefaz::RetAutorizacao, CenarioSefaz::Codigo(105));
        MensagemDe([&] { a.nfe.WebServices().Envia("1", true, false); });
        recibo = a.nfe.WebServices().Enviar().Recibo();
        // As the sending left it.
        assinado = nota->XMLOriginal();
        protocolo = nota->NFe().procNFe.nProt;
    }

    int ArquivosDataHora(const QString& sufixo) const {
        const QRegularExpression nome(QStringLiteral("^\\d{14}-") + sufixo +
                                      QStringLiteral("\\.xml$"));
        int n = 0;
        for (const QString& f : QDir(a.PastaSalvar()).entryList(QDir::Files))
            n += nome.match(f).hasMatch();
        return n;
    }

    AmbienteSefaz a;
    NotaFiscal* nota = nullptr;
    QByteArray assinado;
    QString protocolo;
    QString recibo;
};

} // namespace

// 104: the protocols come back in NFeRetorno, with one request; the note
// keeps its signed text and gets no protocol.
TEST(Recibo, LoteProcessadoSemTocarNasNotas) {
    LojaComRecibo l;
    ASSERT_EQ(l.recibo.size(), 15);
    const size_t antes = l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).size();
    l.a.estados.clear();
    // A protocol of its own for this answer (the authority would repeat the
    // batch's), so that a note touched by it would show.
    l.a.sefaz.enfileira(ServicoSefaz::RetAutorizacao, CenarioSefaz::Codigo(104, 100));

    TNFeRecibo& recibo = l.a.nfe.WebServices().Recibo();
    recibo.Clear();
    recibo.SetRecibo(l.recibo);
    EXPECT_TRUE(recibo.Executar());

    const auto consultas = l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao);
    ASSERT_EQ(consultas.size(), antes + 1);
    EXPECT_EQ(consultas.back().erroSchema, QString());
    EXPECT_TRUE(consultas.back().mensagem.contains("<nRec>" + l.recibo.toUtf8() + "</nRec>"));
    EXPECT_EQ(recibo.cStat(), 104);
    EXPECT_EQ(recibo.Msg(), QStringLiteral("Lote processado"));
    ASSERT_EQ(recibo.NFeRetorno().ProtDFe.Count(), 1);
    EXPECT_EQ(recibo.NFeRetorno().ProtDFe[0].chDFe, l.nota->NumID());
    EXPECT_EQ(recibo.NFeRetorno().ProtDFe[0].cStat, 100);
    EXPECT_FALSE(recibo.NFeRetorno().ProtDFe[0].nProt.isEmpty());

    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
    EXPECT_EQ(l.nota->NFe().procNFe.nProt, l.protocolo);
    EXPECT_NE(l.nota->NFe().procNFe.nProt, recibo.NFeRetorno().ProtDFe[0].nProt);
    EXPECT_EQ(l.ArquivosDataHora(QStringLiteral("ped-rec")), 1);
    EXPECT_EQ(l.ArquivosDataHora(QStringLiteral("pro-rec")), 1);
    EXPECT_EQ(l.a.estados, (std::vector<TStatusFisNFe>{stNFeRecibo, stIdle}));

    // Clearing leaves the notes alone too.
    recibo.Clear();
    EXPECT_EQ(recibo.NFeRetorno().ProtDFe.Count(), 0);
    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
}

// Still in processing (105): false, one request, the answer's text.
TEST(Recibo, EmProcessamentoEFalso) {
    LojaComRecibo l;
    const size_t antes = l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).size();
    l.a.sefaz.enfileira(ServicoSefaz::RetAutorizacao, CenarioSefaz::Codigo(105));
    TNFeRecibo& recibo = l.a.nfe.WebServices().Recibo();
    recibo.Clear();
    recibo.SetRecibo(l.recibo);
    EXPECT_FALSE(recibo.Executar());
    EXPECT_EQ(l.a.sefaz.requisicoes(ServicoSefaz::RetAutorizacao).size(), antes + 1);
    EXPECT_EQ(recibo.cStat(), 105);
    EXPECT_EQ(recibo.Msg(), QStringLiteral("Lote em processamento"));
    EXPECT_EQ(l.nota->XMLOriginal(), l.assinado);
    EXPECT_EQ(l.a.nfe.Status(), stIdle);
}
