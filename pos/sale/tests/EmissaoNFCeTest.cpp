// The NFC-e of a stored sale against the fake tax authority over HTTPS: the
// main road, the outcomes of every kind of answer, the retries, the document
// built from the sale.
#include "MundoEmissao.h"

#include "Func.h"
#include "UBanco.h"
#include "UECF.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UPagamentosEfetuados.h"
#include "UStatus.h"
#include "UVendaAtual.h"
#include "VelkTeste.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using velk::Currency;
using velk::teste::CenarioSefaz;
using velk::teste::RoteiroModal;
using velk::teste::ServicoSefaz;

namespace {

std::string s(const QVariant& v) {
    return v.toString().toStdString();
}

Currency M(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

QByteArray Documento() {
    return DM->NFCe.NotasFiscais().Items(0).XMLOriginal();
}

QString Elemento(const QByteArray& xml, const QString& nome) {
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList Elementos(const QByteArray& xml, const QString& nome) {
    const QRegularExpression re(QStringLiteral("<%1(?: [^>]*)?>(.*?)</%1>").arg(nome),
                                QRegularExpression::DotMatchesEverythingOption);
    QStringList r;
    for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        r << it.next().captured(1);
    return r;
}

struct Processo {
    int codigo = -1;
    QString saida;
};

Processo Executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(120000))
        return {-1, p.errorString()};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString Grava(const QString& nome, const QByteArray& dados) {
    const QString caminho = velk::teste::PastaSaidaTeste(QStringLiteral("emitenfce")) + u'/' + nome;
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(dados);
    return caminho;
}

QString Esquema(const char* nome) {
    return velk::teste::PastaDados() + QStringLiteral("/../../Schemas/ve400/") +
           QString::fromLatin1(nome);
}

// The document left in the test output and checked against its schema;
// empty when valid.
QString ValidaEsquema(const QByteArray& xml, const QString& nome, const char* esquema) {
    const Processo p = Executa(QStringLiteral("xmllint"),
                               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                Esquema(esquema), Grava(nome, xml)});
    return p.codigo == 0 ? QString() : p.saida;
}

} // namespace

// A sale of three items of 10.00 with 1.00 of discount, paid 50.00 in cash:
// authorised with the fake's protocol, the answer in the sale's row, the
// discount spread 0.33, 0.33, 0.34, the change 21.00; the next sale takes the
// next number. The nfeProc is valid and its signature verifies.
TEST(EmissaoNFCe, CaminhoPrincipalAutorizaEGravaORetorno) {
    for (const bool semImpressao : {false, true}) {
        SCOPED_TRACE(semImpressao);
        teste::MundoEmissao m;
        SemImpressaoLote = semImpressao;
        const int venda = m.VendaPadrao();
        RoteiroModal roteiro;
        EXPECT_EQ(FechaCupomNFCe(TipoEmissor, QStringLiteral("VENDA AO CONSUMIDOR"), QString()), 0);

        const QString chave = m.coluna(venda, QStringLiteral("CHAVE_NFCE")).toString();
        ASSERT_EQ(chave.size(), 44);
        const QByteArray protocolo = m.sefaz().protocolo(chave);
        ASSERT_FALSE(protocolo.isEmpty());
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_PROTOCOLO")).toString(),
                  Elemento(protocolo, QStringLiteral("nProt")));
        EXPECT_EQ(m.coluna(venda, QStringLiteral("OFFLINE")).toInt(), 0);
        EXPECT_EQ(m.coluna(venda, QStringLiteral("NFCE_CSTAT")).toInt(), 100);
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_STATUS"))), "Autorizada");
        EXPECT_EQ(s(m.coluna(venda, QStringLiteral("NFCE_AMBIENTE"))), "HOMOLOGACAO");
        EXPECT_TRUE(m.coluna(venda, QStringLiteral("NFCE_DATA_AUT")).toDateTime().isValid());
        EXPECT_EQ(ValorMonetario(m.coluna(venda, QStringLiteral("TOTAL_VEN"))), M("29"));
        const QByteArray arq = m.coluna(venda, QStringLiteral("ARQ_XML")).toString().toUtf8();
        EXPECT_TRUE(arq.contains("<nfeProc")) << arq.left(200).toStdString();
        EXPECT_EQ(ImprimirNFCe, !semImpressao);

        const QByteArray xml = Documento();
        EXPECT_EQ(Elementos(xml, QStringLiteral("vDesc")),
                  (QStringList{"0.33", "0.33", "0.34", "1.00"}));
        EXPECT_EQ(Elementos(xml, QStringLiteral("vPag")), QStringList{"50.00"});
        EXPECT_EQ(Elemento(xml, QStringLiteral("vTroco")), QStringLiteral("21.00"));
        EXPECT_EQ(Elemento(xml, QStringLiteral("vNF")), QStringLiteral("29.00"));
        EXPECT_EQ(DM->DANFce.vTroco, Currency::DeInteiro(21));
        EXPECT_EQ(m.valor(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")).toInt(),
                  m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt() + 1);

        if (!semImpressao) {
            EXPECT_EQ(ValidaEsquema(arq, QStringLiteral("nfeProc-autorizada.xml"),
                                    "procNFe_v4.00.xsd"),
                      QString());
            const Processo v = Executa(
                QStringLiteral("xmlsec1"),
                {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), m.acPem(),
                 QStringLiteral("--id-attr:Id"), QStringLiteral("infNFe"),
                 velk::teste::PastaSaidaTeste(QStringLiteral("emitenfce")) +
                     QStringLiteral("/nfeProc-autorizada.xml")});
            EXPECT_EQ(v.codigo, 0) << v.saida.toStdString();
        }

        const int numero = m.coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
        const int seguinte = m.VendaPadrao();
        EXPECT_TRUE(EmiteNFCe(seguinte, false));
        EXPECT_EQ(m.coluna(seguinte, QStringLiteral("NFCE_NUM")).toInt(), numero + 1);
        EXPECT_EQ(s(m.coluna(seguinte, QStringLiteral("NFCE_STATUS"))), "Autorizada");
    }
}
