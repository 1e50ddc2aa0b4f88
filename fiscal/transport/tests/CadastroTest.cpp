// The taxpayer registry query against the fake authority: the identifier
// setters, Mato Grosso's body element, the answers that succeed and fail.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFeWSCadastro.h"
#include "UFisNFeWebServices.h"

#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

const QByteArray kWsdl4 =
    QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4");

// A component whose services table also sends Mato Grosso's queries to the fake.
struct Cadastro {
    Cadastro() {
        QStringList tabela = a.sefaz.TabelaServicos();
        QStringList mt = a.sefaz.TabelaServicos(QStringLiteral("NFCe"), QStringLiteral("MT"));
        mt.insert(1, QStringLiteral("NfeConsultaCadastro_3.10=") +
                         a.sefaz.url(ServicoSefaz::ConsultaCadastro));
        tabela << mt;
        a.nfe.Configuracoes().WebServices().SetParams(tabela);
    }
    TNFeConsultaCadastro& Servico() const { return a.nfe.WebServices().ConsultaCadastro(); }
    RequisicaoSefaz Ultima() const {
        const auto r = a.sefaz.requisicoes(ServicoSefaz::ConsultaCadastro);
        return r.empty() ? RequisicaoSefaz() : r.back();
    }
    AmbienteSefaz a;
};

} // namespace

// One non-empty identifier empties the other two; an empty one leaves them.
TEST(ConsultaCadastro, IdentificadoresExclusivos) {
    Cadastro c;
    TNFeConsultaCadastro& s = c.Servico();
    s.SetIE(QStringLiteral("111222333444"));
    s.SetCPF(QStringLiteral("11144477735"));
    EXPECT_EQ(s.IE(), QString());
    s.SetIE(QStringLiteral("111222333444"));
    EXPECT_EQ(s.CPF(), QString());
    s.SetCNPJ(QString());
    EXPECT_EQ(s.IE(), QStringLiteral("111222333444"));
    s.SetCPF(QStringLiteral("11144477735"));
    s.SetCNPJ(QStringLiteral("11222333000181"));
    EXPECT_EQ(s.IE(), QString());
    EXPECT_EQ(s.CPF(), QString());
    EXPECT_EQ(s.CNPJ(), QStringLiteral("11222333000181"));
}

// Mato Grosso in layout 4.00 (any letter case): the body element
// "consultaCadastro" around the wrapped message, which the fake accepts.
TEST(ConsultaCadastro, MatoGrossoComCorpoProprio) {
    Cadastro c;
    TNFeConsultaCadastro& s = c.Servico();
    s.Clear();
    s.SetUF(QStringLiteral("mt"));
    s.SetCNPJ(QStringLiteral("11222333000181"));
    EXPECT_TRUE(s.Executar());
    const RequisicaoSefaz r = c.Ultima();
    EXPECT_EQ(r.erroEnvelope, QString());
    EXPECT_EQ(r.erroSchema, QString());
    EXPECT_EQ(r.elementoCorpo, QStringLiteral("consultaCadastro"));
    EXPECT_TRUE(
        r.envelope.contains("<consultaCadastro xmlns=\"" + kWsdl4 + "\"><nfeDadosMsg><ConsCad "))
        << r.envelope.toStdString();
    EXPECT_EQ(s.BodyElement(), QStringLiteral("nfeDadosMsg"));
    EXPECT_EQ(s.cStat(), 111);
    EXPECT_EQ(s.RetConsCad().InfCad.Count(), 1);
    EXPECT_EQ(s.RetConsCad().InfCad[0].xNome, QStringLiteral("MERCADINHO BOM PRECO LTDA"));
    EXPECT_EQ(s.RetConsCad().InfCad[0].cMun, 3550308);
}

// São Paulo (and every other state): nfeDadosMsg holds the message itself;
// 111 and 112 succeed, 110 fails with the authority's text.
TEST(ConsultaCadastro, OutrosEstadosECodigos) {
    const struct {
        int cStat;
        bool sucesso;
    } casos[] = {{111, true}, {112, true}, {110, false}};
    Cadastro c;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cStat);
        c.a.sefaz.enfileira(ServicoSefaz::ConsultaCadastro, CenarioSefaz::Codigo(caso.cStat));
        TNFeConsultaCadastro& s = c.Servico();
        s.Clear();
        s.SetUF(QStringLiteral("SP"));
        s.SetIE(QStringLiteral("111222333444"));
        EXPECT_EQ(s.Executar(), caso.sucesso);
        const RequisicaoSefaz r = c.Ultima();
        EXPECT_EQ(r.erroEnvelope, QString());
        EXPECT_EQ(r.erroSchema, QString());
        EXPECT_EQ(r.elementoCorpo, QStringLiteral("nfeDadosMsg"));
        EXPECT_TRUE(r.envelope.contains("<nfeDadosMsg xmlns=\"" + kWsdl4 + "\"><ConsCad "));
        EXPECT_TRUE(r.mensagem.contains("<IE>111222333444</IE>"));
        EXPECT_EQ(s.cStat(), caso.cStat);
        EXPECT_EQ(s.Msg(), SefazFalsa::Motivo(caso.cStat));
    }
}

// Mato Grosso in layout 3.10 keeps the template's body element and sends the
// message without the wrapper (the fake, a 4.00 authority, refuses it).
TEST(ConsultaCadastro, MatoGrossoEm310SemCorpoProprio) {
    Cadastro c;
    c.a.nfe.Configuracoes().Geral().SetVersaoDF(ve310);
    TNFeConsultaCadastro& s = c.Servico();
    s.Clear();
    s.SetUF(QStringLiteral("MT"));
    s.SetCNPJ(QStringLiteral("11222333000181"));
    MensagemDe([&] { s.Executar(); });
    const RequisicaoSefaz r = c.Ultima();
    EXPECT_EQ(r.elementoCorpo, QStringLiteral("nfeDadosMsg"));
    EXPECT_TRUE(r.envelope.contains("<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/"
                                    "wsdl/CadConsultaCadastro2\"><ConsCad "))
        << r.envelope.toStdString();
    EXPECT_FALSE(r.envelope.contains("<nfeDadosMsg><ConsCad"));
}
