// Voiding of a range of numbers against the fake authority: the checks made
// before any network, the signed request, and the voiding document for the
// answers that register the range.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisDFeException.h"
#include "UFisInutNFe.h"
#include "UFisNFeWSInutilizacao.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

const QByteArray kDeclaracao = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
const QString kJustificativa = QStringLiteral("Numeração pulada por falha <do> sistema & rede");
const QString kCNPJ = QStringLiteral("11.222.333/0001-81");
// ID of the request of the shop for 2024, NFC-e series 1, numbers 10 to 12.
const QString kDigitosID = QStringLiteral("3524112223330001816500100000001000000001");

QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisException& e) {
        return e.Mensagem();
    }
    return {};
}

QByteArray Arquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Inutiliza(AmbienteSefaz& a, const QString& justificativa = kJustificativa,
                  const QString& cnpj = kCNPJ, int modelo = 65) {
    return Erro(
        [&] { a.nfe.WebServices().Inutiliza(cnpj, justificativa, 2024, modelo, 1, 10, 12); });
}

} // namespace

// Everything checked before the network: the justification (trimmed, at
// least 15 characters), the tax number and the model.
TEST(Inutilizacao, RecusasAntesDaRede) {
    struct Caso {
        QString justificativa;
        QString cnpj;
        int modelo;
        QString erro;
    };
    const Caso casos[] = {
        {QStringLiteral("   quatorze letr   "), kCNPJ, 65,
         QStringLiteral("A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica "
                        "deve ter no minimo 15 caracteres")},
        {QStringLiteral("   "), kCNPJ, 65,
         QStringLiteral("Informar uma Justificativa para Inutilização de numeração da Nota "
                        "Fiscal Eletronica")},
        {kJustificativa, QStringLiteral("11.222.333/0001-80"), 65,
         QStringLiteral("CNPJ: 11222333000180, inválido.")},
        {kJustificativa, kCNPJ, 57, QStringLiteral("Modelo Inválido: 57")},
    };
    for (const Caso& c : casos) {
        AmbienteSefaz a;
        EXPECT_EQ(Inutiliza(a, c.justificativa, c.cnpj, c.modelo), c.erro);
        EXPECT_TRUE(a.sefaz.requisicoes().empty()) << c.erro.toStdString();
    }
}

// 15 characters after trimming pass and are stored trimmed; the CNPJ is kept
// as its digits.
TEST(Inutilizacao, JustificativaDeQuinzeCaracteres) {
    AmbienteSefaz a;
    const QString quinze = QStringLiteral("quinze letras!!");
    ASSERT_EQ(quinze.size(), 15);
    EXPECT_EQ(Inutiliza(a, QStringLiteral("  ") + quinze + QStringLiteral(" ")), QString());
    const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
    EXPECT_EQ(inu.Justificativa(), quinze);
    EXPECT_EQ(inu.CNPJ(), QStringLiteral("11222333000181"));
    ASSERT_EQ(a.sefaz.requisicoes(ServicoSefaz::Inutilizacao).size(), 1u);
}

// 102: the signed request is valid and verifies; the voiding document (signed
// request followed by the answer) is saved under the identifier's digits; the
// request and answer files carry the same digits.
TEST(Inutilizacao, Registrada) {
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    AmbienteSefaz a;
    ASSERT_EQ(Inutiliza(a), QString());

    const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
    EXPECT_EQ(inu.cStat(), 102);
    EXPECT_EQ(inu.xMotivo(), QStringLiteral("Inutilização de número homologado"));
    EXPECT_EQ(inu.Msg(), inu.xMotivo());
    EXPECT_EQ(inu.ID(), QStringLiteral("ID") + kDigitosID + u'2');
    EXPECT_EQ(inu.Protocolo().size(), 15);
    EXPECT_EQ(inu.dhRecbto(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));

    const std::vector<RequisicaoSefaz> pedidos = a.sefaz.requisicoes(ServicoSefaz::Inutilizacao);
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].erroSchema, QString());
    const QByteArray pedido = inu.DadosMsg();
    EXPECT_TRUE(pedido.contains("<xJust>Numeração pulada por falha &lt;do&gt; sistema &amp; "
                                "rede</xJust>"));

    const QString prefixo = kDigitosID + u'2';
    const QString docs = a.PastaSalvar();
    EXPECT_EQ(Arquivo(docs + prefixo + QStringLiteral("-ped-inu.xml")), kDeclaracao + pedido);
    EXPECT_EQ(Arquivo(docs + prefixo + QStringLiteral("-inu.xml")), kDeclaracao + inu.RetWS());

    const QByteArray esperado = kDeclaracao +
                                "<ProcInutNFe versao=\"4.00\" "
                                "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
                                pedido + inu.RetWS() + "</ProcInutNFe>";
    EXPECT_EQ(inu.XML_ProcInutNFe(), esperado);
    EXPECT_EQ(QFileInfo(inu.NomeArquivo()).fileName(),
              prefixo + QStringLiteral("-procInutNFe.xml"));
    EXPECT_EQ(Arquivo(inu.NomeArquivo()), esperado);

    // The voiding document reads back with request and answer.
    TinutNFe lido;
    ASSERT_TRUE(lido.LerXML(inu.NomeArquivo()));
    EXPECT_EQ(lido.ID, inu.ID());
    EXPECT_EQ(lido.xJust, kJustificativa);
    EXPECT_EQ(lido.RetInutNFe().nProt, inu.Protocolo());
    EXPECT_EQ(lido.RetInutNFe().cStat, 102);
    EXPECT_FALSE(lido.signature().DigestValue().isEmpty());

    // Left for outside tools: the signed request, its CA, and their verdict.
    const QString arquivo =
        GravaSaida(QStringLiteral("events"), prefixo + QStringLiteral("-inutNFe.xml"), pedido);
    const QString ac = a.ac.gravaPem(PastaSaidaTeste(QStringLiteral("events")) + u'/' + prefixo +
                                     QStringLiteral("-ac.pem"));
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, ac, {QStringLiteral("infInut")});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();
    const ResultadoProcesso xmllint =
        Executa(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral(VELK_SCHEMAS_DIR "/inutNFe_v4.00.xsd"), arquivo});
    EXPECT_EQ(xmllint.codigo, 0) << xmllint.saida.toStdString();
}

// 563 (the range was voided before) still composes and saves the voiding
// document, and Inutiliza raises with the authority's text; 241 saves nothing.
TEST(Inutilizacao, RespostasQueNaoRegistram) {
    struct Caso {
        int cStat;
        bool documento;
    };
    for (const Caso c : {Caso{563, true}, Caso{241, false}}) {
        AmbienteSefaz a;
        a.sefaz.define(ServicoSefaz::Inutilizacao, CenarioSefaz::Codigo(c.cStat));
        EXPECT_EQ(Inutiliza(a), SefazFalsa::Motivo(c.cStat));
        const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
        EXPECT_EQ(inu.cStat(), c.cStat);
        EXPECT_EQ(inu.XML_ProcInutNFe().isEmpty(), !c.documento);
        const QStringList voidings =
            QDir(a.PastaSalvar()).entryList({QStringLiteral("*-procInutNFe.xml")}, QDir::Files);
        EXPECT_EQ(voidings.size(), c.documento ? 1 : 0) << c.cStat;
        EXPECT_EQ(a.log.last(), QStringLiteral("ERRO: ") + SefazFalsa::Motivo(c.cStat));
    }
}

// The same range asked again is answered 563: the document of the first
// answer (its 102 and protocol, the proof of the voiding) stays as it was.
TEST(Inutilizacao, SegundoPedidoNaoSobrescreveAProva) {
    AmbienteSefaz a;
    ASSERT_EQ(Inutiliza(a), QString());
    const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
    const QString arquivo = inu.NomeArquivo();
    const QByteArray prova = Arquivo(arquivo);
    ASSERT_TRUE(prova.contains("<cStat>102</cStat>"));
    EXPECT_EQ(Inutiliza(a), SefazFalsa::Motivo(563));
    EXPECT_EQ(inu.cStat(), 563);
    EXPECT_EQ(inu.NomeArquivo(), arquivo);
    EXPECT_EQ(Arquivo(arquivo), prova);
}

// A real answer (another state, pretty-printed) is read into the service.
TEST(Inutilizacao, RespostaReal) {
    AmbienteSefaz a;
    QFile f(PastaDados() + QStringLiteral("/soap/retorno-inutilizacao-102.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    a.sefaz.define(ServicoSefaz::Inutilizacao, CenarioSefaz::Fixo(f.readAll()));
    ASSERT_EQ(Inutiliza(a), QString());
    const TNFeInutilizacao& inu = a.nfe.WebServices().Inutilizacao();
    EXPECT_EQ(inu.cStat(), 102);
    EXPECT_EQ(inu.Protocolo(), QStringLiteral("152250025831513"));
    EXPECT_EQ(inu.cUF(), 52);
    EXPECT_EQ(inu.verAplic(), QStringLiteral("GO4.0"));
    EXPECT_TRUE(QFileInfo::exists(inu.NomeArquivo()));
}
