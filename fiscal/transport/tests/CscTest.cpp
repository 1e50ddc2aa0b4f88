// The NFC-e security code administration against the fake authority: the
// header this service keeps, the answers, and no trace of the codes on disk
// or in the log.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFeWSCSC.h"
#include "UFisNFeWebServices.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

const QString kCodigo = QStringLiteral("CODIGO-SECRETO-0001");

struct Csc {
    Csc() {
        TConfiguracoesNFe& c = a.nfe.Configuracoes();
        c.Geral().SetSalvar(true);
        c.WebServices().SetSalvar(true);
    }
    // Every file under the save folder.
    QStringList Arquivos() const {
        QStringList r;
        QDirIterator it(a.pasta.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        return r;
    }
    void SemCodigoEmLugarNenhum(const QString& codigo) const {
        EXPECT_EQ(Arquivos(), QStringList());
        for (const QString& linha : a.log)
            EXPECT_FALSE(linha.contains(codigo)) << linha.toStdString();
    }
    AmbienteSefaz a;
};

} // namespace

// A query: the SOAP header with cUF and versaoDados even in layout 4.00, the
// codes in the answer, nothing saved, nothing logged.
TEST(AdministrarCSC, ConsultaComCabecalho) {
    Csc c;
    EXPECT_TRUE(c.a.nfe.AdministrarCSC(QStringLiteral("11222333"), ioConsultaCSC, 0, {}));
    const auto r = c.a.sefaz.requisicoes(ServicoSefaz::AdministrarCSC);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].erroEnvelope, QString());
    EXPECT_EQ(r[0].erroSchema, QString());
    EXPECT_TRUE(r[0].envelope.contains(
        "<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\">"
        "<cUF>35</cUF><versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>"))
        << r[0].envelope.toStdString();
    EXPECT_EQ(r[0].mensagem,
              QByteArrayLiteral("<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                "versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp>"
                                "<raizCNPJ>11222333</raizCNPJ></admCscNFCe>"));
    const TAdministrarCSCNFCe& s = c.a.nfe.WebServices().AdministrarCSCNFCe();
    EXPECT_EQ(s.retAdmCSCNFCe().cStat, 150);
    ASSERT_EQ(s.retAdmCSCNFCe().dadosCsc.Count(), 1);
    EXPECT_EQ(s.retAdmCSCNFCe().dadosCsc[0].idCsc, 1);
    EXPECT_EQ(s.retAdmCSCNFCe().dadosCsc[0].codigoCsc, kCodigo);
    EXPECT_EQ(s.HeaderElement(), QStringLiteral("nfeCabecMsg")); // put back as created
    EXPECT_FALSE(c.a.log.isEmpty());
    c.SemCodigoEmLugarNenhum(kCodigo);
}

// A revocation carries the code escaped; a refusal raises with the
// authority's text, and still nothing is saved or logged.
TEST(AdministrarCSC, RevogacaoRecusada) {
    Csc c;
    CenarioSefaz recusa = CenarioSefaz::Codigo(464);
    recusa.xMotivo = QStringLiteral("Rejeição: CSC não encontrado");
    c.a.sefaz.enfileira(ServicoSefaz::AdministrarCSC, recusa);
    const QString codigo = QStringLiteral("SEGREDO<&>REVOGADO");
    EXPECT_EQ(MensagemDe([&] {
                  c.a.nfe.AdministrarCSC(QStringLiteral("11222333"), ioRevogaCSC, 2, codigo);
              }),
              recusa.xMotivo);
    const auto r = c.a.sefaz.requisicoes(ServicoSefaz::AdministrarCSC);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].erroSchema, QString());
    EXPECT_TRUE(r[0].mensagem.contains("<dadosCsc><idCsc>2</idCsc><codigoCsc>"
                                       "SEGREDO&lt;&amp;&gt;REVOGADO</codigoCsc></dadosCsc>"))
        << r[0].mensagem.toStdString();
    c.SemCodigoEmLugarNenhum(QStringLiteral("SEGREDO"));
}
