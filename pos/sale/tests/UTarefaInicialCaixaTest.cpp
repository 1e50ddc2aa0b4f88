// The sale screen's start-up job on the demo terminal and its back office:
// legacy XML moved into the sales, authorised files stored, export tables
// created and cleaned.
#include "UTarefaInicialCaixa.h"
#include "MundoVenda.h"
#include "UAutorizacaoXml.h"
#include "UBanco.h"
#include "UCaminhos.h"
#include "UECF.h"
#include "UFisNFeComponente.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the three steps of the start-up job against a demo database and reads the outcome back from
// the VENDAS columns. Sales are made with Venda, the step under test is called directly on the
// terminal's connection, and Coluna then shows whether the XML arrived and which flag was left.
// The steps report progress through a callback, which the fixture gathers in a list. The export
// test also connects to a second database, the back office, because its step works on both.
const QString Cnpj = QStringLiteral("11222333000181");
// The key of the authorised receipt of the test file.
const QString ChaveArquivo = QStringLiteral("41200323285089000185650010000013051817822496");

class TarefaInicial : public testing::Test {
protected:
    teste::MundoVenda mundo;
    QStringList status;
    // Captures the fixture itself, so what a step reports is still in status after the call
    // returns.
    TStatusTarefa anota = [this](const QString& t) { status << t; };

    // Opens a real receipt first and then overwrites its number, key and import flag by SQL. An
    // empty key is written as an unquoted NULL, so the sale has no key at all rather than an empty
    // one. Returns the COD_VEN that Coluna needs.
    int Venda(int numero, const QString& chave) {
        const int cod = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        mundo.sql(QStringLiteral("UPDATE VENDAS SET NFCE_NUM = %1, CHAVE_NFCE = %2, "
                                 "IMPORTADO_NFE = 'N' WHERE COD_VEN = %3;")
                      .arg(numero)
                      .arg(chave.isEmpty() ? QStringLiteral("NULL") : u'\'' + chave + u'\'')
                      .arg(cod));
        return cod;
    }
    QVariant Coluna(int venda, const char* coluna) {
        return mundo.valor(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                               .arg(QString::fromLatin1(coluna))
                               .arg(venda));
    }
};

TEST_F(TarefaInicial, XMLLegadoPelaChaveOuPeloNumero) {
    const int porChave = Venda(10, QStringLiteral("K10"));
    const int outraChave = Venda(11, QStringLiteral("K11"));
    const int semChave = Venda(12, QString());
    // The upgraded terminal still has the legacy table (empty) and its generator.
    mundo.sql(QStringLiteral(
        "INSERT INTO XML_NFCE (NUMERO, CHAVE, ARQ_XML) VALUES (10, 'K10', '<a>10</a>');\n"
        "INSERT INTO XML_NFCE (NUMERO, CHAVE, ARQ_XML) VALUES (11, 'K99', '<a>11</a>');\n"
        "INSERT INTO XML_NFCE (NUMERO, CHAVE, ARQ_XML) VALUES (12, NULL, '<a>12</a>');\n"));
    // The three rows take different paths: 10 matches by key, 11 has the number of a sale whose
    // key differs, and 12 has no key on either side, so only the number can join them.
    MigraXMLLegado(DM->IBDatabase.Banco(), anota);
    EXPECT_EQ(Coluna(porChave, "ARQ_XML").toString(), QStringLiteral("<a>10</a>"));
    EXPECT_EQ(Coluna(porChave, "IMPORTADO_NFE").toString().trimmed(), QStringLiteral("S"));
    // A legacy row with another key never lands on a sale of the same number.
    EXPECT_TRUE(Coluna(outraChave, "ARQ_XML").isNull());
    EXPECT_EQ(Coluna(semChave, "ARQ_XML").toString(), QStringLiteral("<a>12</a>"));
    // The legacy table and its generator must both be gone once the rows have been moved.
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                        "RDB$RELATION_NAME = 'XML_NFCE'"))
                  .toInt(),
              0);
    EXPECT_EQ(mundo
                  .valor(QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE "
                                        "RDB$GENERATOR_NAME = 'GEN_XML_NFCE_ID'"))
                  .toInt(),
              0);
    EXPECT_EQ(status.first(), QStringLiteral("Validando XML(s) da vendas (12)..."));
}

TEST_F(TarefaInicial, XMLAutorizadoDaPastaDoMes) {
    const QString pasta = velk::RaizVelk() + QStringLiteral("/transmitidas");
    // The folder under the CNPJ is year and month. 202503 agrees with the authorisation date of
    // March 2025 set on the sales below.
    const QString mes = pasta + u'/' + Cnpj + QStringLiteral("/202503");
    ASSERT_TRUE(QDir().mkpath(mes));
    ASSERT_TRUE(QFile::copy(velk::teste::PastaDados() +
                                QStringLiteral("/nfe/nfce_offline_with_retevento.xml"),
                            mes + u'/' + ChaveArquivo + QStringLiteral("-nfe.xml")));
    const int comArquivo = Venda(20, ChaveArquivo);
    const int semArquivo =
        Venda(21, QStringLiteral("31250311222333000181650010000000211000000210"));
    // Without a WHERE both sales get the same date, so the only difference that counts is whether
    // a file exists for the key.
    mundo.sql(QStringLiteral("UPDATE VENDAS SET NFCE_DATA_AUT = '2025-03-14 10:00:00';"));
    velk::TFisNFe nfce;
    int configuracoes = 0;
    ImportaXMLAutorizados(
        DM->IBDatabase.Banco(), nfce,
        [&] {
            // Counted because the configuration must run once for the whole pass, not once for
            // each of the two sales.
            ++configuracoes;
            // As the program's configuration does: its settings read on the
            // job's connection, in a transaction of their own.
            TTransacao t(DM->IBDatabase.Banco());
            t.Commit();
            ConfiguraArquivosNFCe(nfce, pasta);
        },
        Cnpj, anota);
    EXPECT_EQ(configuracoes, 1);
    // The stored XML is recognised by the key it contains; the sale without a file keeps a null
    // XML and its "N", so it remains unimported.
    EXPECT_TRUE(Coluna(comArquivo, "ARQ_XML").toString().contains(ChaveArquivo));
    EXPECT_EQ(Coluna(comArquivo, "IMPORTADO_NFE").toString().trimmed(), QStringLiteral("S"));
    EXPECT_TRUE(Coluna(semArquivo, "ARQ_XML").isNull());
    EXPECT_EQ(Coluna(semArquivo, "IMPORTADO_NFE").toString().trimmed(), QStringLiteral("N"));
    EXPECT_TRUE(status.contains(QStringLiteral("Importando XML(s) da venda (20)...")));
}

TEST_F(TarefaInicial, TabelasDeExportacaoCriadasELimpas) {
    auto& velk = mundo.banco().retaguarda();
    // Dropping the tables makes the first LimpaExportacaoVELK call create them; the second call,
    // further down, finds them in place and has only rows to clean.
    velk.executaSql(QStringLiteral("DROP TABLE LANCNFCE2;\nDROP TABLE LANCNFCE_PGTO;\n"
                                   "DROP TABLE LANCNFCE1;\n"));
    TConexaoFirebird conexao(QStringLiteral("TesteTarefaVELK"));
    conexao.Server = QStringLiteral("127.0.0.1");
    conexao.Database = velk.caminho();
    conexao.Connect();
    LimpaExportacaoVELK(conexao.Banco(), DM->IBDatabase.Banco());
    QSqlDatabase v = conexao.Banco();
    for (const char* tabela : {"LANCNFCE1", "LANCNFCE2", "LANCNFCE_PGTO"}) {
        QSqlQuery q = ExecutaSql(v, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                                   "RDB$RELATION_NAME = '%1'")
                                        .arg(QString::fromLatin1(tabela)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << tabela;
    }
    // A row without protocol and XML leaves the back office; its sale goes again.
    const int venda = Venda(40, QString());
    // Marked as already exported, so the "N" expected at the end can only come from the cleaning.
    // The sale and the back-office row 900 are both given the number 40.
    mundo.sql(
        QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = 'S' WHERE COD_VEN = %1;").arg(venda));
    velk.executaSql(QStringLiteral(
        "INSERT INTO LANCNFCE1 (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_USU, "
        "CANCELADA_VEN, COD_VEND, NFCE_NUM, NFCE_STATUS) VALUES (900, '2025-03-14', 1, 1, 1, 2, "
        "0, 2, 40, 'Contingencia');\n"
        "INSERT INTO LANCNFCE1 (COD_VEN, DATA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_USU, "
        "CANCELADA_VEN, COD_VEND, NFCE_NUM, NFCE_STATUS, NFCE_PROTOCOLO) VALUES (901, "
        "'2025-03-14', 1, 1, 1, 2, 0, 2, 41, 'Autorizada', 'P41');\n"));
    // Row 900 has neither protocol nor XML and goes. Row 901 is given no XML either, but its
    // protocol P41 is enough to keep it.
    LimpaExportacaoVELK(conexao.Banco(), DM->IBDatabase.Banco());
    QSqlQuery q = ExecutaSql(v, QStringLiteral("SELECT COD_VEN FROM LANCNFCE1 ORDER BY COD_VEN"));
    QList<int> restantes;
    while (q.next())
        restantes << q.value(0).toInt();
    // Ends the select before the connection it runs on is closed.
    q.finish();
    EXPECT_EQ(restantes, QList<int>({901}));
    EXPECT_EQ(Coluna(venda, "EXPORTADO_VELK").toString().trimmed(), QStringLiteral("N"));
    conexao.Disconnect();
}

} // namespace
