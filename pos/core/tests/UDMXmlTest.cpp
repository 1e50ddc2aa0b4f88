// The authorised XML kept with its sale: in VENDAS.ARQ_XML and copied into
// the accountant's folder.
#include "UDM.h"

#include "PartidaTeste.h"
#include "UCaminhos.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray Le(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(XmlDaVenda, GravaNoBancoECopiaParaOContador) {
    teste::MundoCompleto m;
    const QString cnpj = QStringLiteral("11222333000181");
    const QString chave = QStringLiteral("41200323285089000185650010000013051817822496");
    const QString transmitidas = velk::RaizVelk() + QStringLiteral("/transmitidas");
    m.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_PASTA_TRANSMITIDAS = '%1';\n"
                         "INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, CHAVE_NFCE, "
                         "NFCE_DATA_AUT, ARQ_XML) VALUES (201, 1, 1, '2024-03-15', '%2 ', "
                         "'2024-03-15 10:20:30', 'antigo');\n")
              .arg(transmitidas, chave));

    // A text with accents reads back the same; an empty one changes nothing.
    const QByteArray xml = QStringLiteral("<NFe><det><prod><xProd>Açúcar cristal</xProd></prod>"
                                          "</det></NFe>")
                               .toUtf8();
    m.dm().GravaXMLBanco(201, xml);
    EXPECT_EQ(m.linha(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = 201")),
              QString::fromUtf8(xml));
    m.dm().GravaXMLBanco(201, QByteArray());
    EXPECT_EQ(m.linha(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = 201")),
              QString::fromUtf8(xml));

    // The file of a receipt authorised on 2024-03-15 lands in the month folder
    // 202403 of the company in the accountant's folder.
    const QString origem = transmitidas + u'/' + cnpj + QStringLiteral("/202403");
    ASSERT_TRUE(QDir().mkpath(origem));
    const QString amostra =
        velk::teste::PastaDados() + QStringLiteral("/nfe/nfce_offline_with_retevento.xml");
    ASSERT_TRUE(QFile::copy(amostra, origem + u'/' + chave + QStringLiteral("-nfe.xml")));
    CNPJEmitente = cnpj;
    LocalXMLCliente = velk::RaizVelk() + QStringLiteral("/contador");
    m.dm().ConfiguraNFCe();
    m.dm().CopiaXMLCliente(201);
    EXPECT_EQ(Le(LocalXMLCliente + u'/' + cnpj + QStringLiteral("/202403/") + chave +
                 QStringLiteral("-nfe.xml")),
              Le(amostra));
}
