// The repairs of the sales tables at start-up, on a terminal database as the
// upgrade leaves it and with real authorised NFC-e files in the month folders.
#include "UDM.h"

#include "PartidaTeste.h"
#include "UCaminhos.h"
#include "UFisChaveAcesso.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QDate Hoje(2026, 5, 10);
const QString Cnpj = QStringLiteral("11222333000181");
// The key of the authorised receipt of the test file (total 30.00).
const QString ChaveArquivo = QStringLiteral("41200323285089000185650010000013051817822496");

// The authorised file of a receipt of that key, in the month folder of `data`.
void ArquivoAutorizado(const QString& pasta, const QDate& data, const QString& chave) {
    const QString mes = pasta + u'/' + Cnpj + u'/' + data.toString(QStringLiteral("yyyyMM"));
    ASSERT_TRUE(QDir().mkpath(mes));
    ASSERT_TRUE(QFile::copy(velk::teste::PastaDados() +
                                QStringLiteral("/nfe/nfce_offline_with_retevento.xml"),
                            mes + u'/' + chave + QStringLiteral("-nfe.xml")));
}

// A key of 44 digits for number `n` (its check digit does not matter here).
QString Chave(int n) {
    return QStringLiteral("3126051122233300018165001%1").arg(n, 19, 10, QChar(u'0'));
}

QString Venda(int cod, const QDate& data, int num, int serie, const QString& chave,
              const QString& protocolo, const QString& total, const QString& extra = {},
              const QString& valoresExtra = {}) {
    const auto texto = [](const QString& v) {
        return v.isNull() ? QStringLiteral("NULL") : u'\'' + v + u'\'';
    };
    return QStringLiteral("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN, NFCE_NUM, "
                          "NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, TOTAL_VEN, NFCE_STATUS, "
                          "R04_NOME_CLIENTE%1) VALUES (%2, 1, 1, '%3', %4, %5, %6, %7, %8, "
                          "'Autorizada', 'VENDA AO CONSUMIDOR'%9);\n")
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra)
        .arg(cod)
        .arg(data.toString(Qt::ISODate))
        .arg(num)
        .arg(serie)
        .arg(texto(chave), texto(protocolo), total.isEmpty() ? QStringLiteral("NULL") : total,
             valoresExtra.isEmpty() ? QString() : QStringLiteral(", ") + valoresExtra);
}

QString ItensEPagamentos(int cod) {
    return QStringLiteral("INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, QUANT, VALOR) VALUES "
                          "(%1, 1, 1, 1, 10);\n"
                          "INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) "
                          "VALUES (%1, 1, 10);\n")
        .arg(cod);
}

} // namespace

TEST(ReparosVendas, CasosDaPartida) {
    velk::FixaRelogio(QDateTime(Hoje, QTime(12, 0)));
    teste::MundoCompleto m;
    const QString pasta = velk::RaizVelk() + QStringLiteral("/transmitidas");
    const QDate ontem = Hoje.addDays(-1);
    const QString sem; // null
    ArquivoAutorizado(pasta, ontem, Chave(500));
    ArquivoAutorizado(pasta, Hoje, Chave(501));
    ArquivoAutorizado(pasta, Hoje, Chave(502));
    const QString retorno539 =
        QStringLiteral("Rejeicao: Duplicidade de NF-e [chNFe:") + ChaveArquivo + u']';
    ASSERT_TRUE(velk::ValidarChaveAcesso(ChaveArquivo));

    QString sql = QStringLiteral("UPDATE EMPRESA SET CNPJ_EMP = '%1';\n"
                                 "UPDATE PARAMETROS SET NFCE_PASTA_TRANSMITIDAS = '%2';\n"
                                 "UPDATE CAIXA SET NFCE_NUMERO = 10;\n")
                      .arg(Cnpj, pasta);
    // Step 1: two sales with the same key and protocol; the file's total is the
    // first one's. The other sale is recent (renumbered) or 40 days old (deleted).
    sql += Venda(101, ontem, 500, 1, Chave(500), QStringLiteral("P500"), QStringLiteral("30.00"));
    sql += Venda(102, ontem, 500, 1, Chave(500), QStringLiteral("P500"), QStringLiteral("25.00"));
    sql += Venda(103, Hoje, 501, 1, Chave(501), QStringLiteral("P501"), QStringLiteral("30.00"));
    sql += Venda(104, Hoje.addDays(-40), 501, 1, Chave(501), QStringLiteral("P501"),
                 QStringLiteral("20.00"));
    sql += ItensEPagamentos(102) + ItensEPagamentos(104);
    // Step 2: three unauthorised receipts numbered 15 in series 1, and an
    // authorised one numbered 15 in series 2.
    sql += Venda(110, Hoje, 15, 1, Chave(15), sem, QStringLiteral("5.00"));
    sql += Venda(111, Hoje, 15, 1, Chave(16), sem, QStringLiteral("5.00"));
    sql += Venda(112, Hoje, 15, 1, Chave(17), sem, QStringLiteral("5.00"));
    sql += Venda(113, Hoje, 15, 2, Chave(18), QStringLiteral("P15"), QStringLiteral("5.00"));
    // Step 3: abandoned sales without key and protocol, 8 and 7 days old.
    sql += Venda(120, Hoje.addDays(-8), 0, 1, sem, sem, QStringLiteral("1.00"));
    sql += Venda(121, Hoje.addDays(-7), 0, 1, sem, sem, QStringLiteral("1.00"));
    sql += ItensEPagamentos(120) + ItensEPagamentos(121);
    // Step 4: an authorised receipt without total.
    sql += Venda(130, Hoje, 502, 1, Chave(502), QStringLiteral("P502"), QString());
    // Step 5: duplicate rejections without key, with and without the key in the text.
    sql += Venda(140, Hoje, 503, 1, sem, sem, QStringLiteral("2.00"),
                 QStringLiteral("NFCE_CSTAT, NFCE_RETORNO"),
                 QStringLiteral("539, '") + retorno539 + u'\'');
    sql += Venda(141, Hoje, 504, 1, sem, sem, QStringLiteral("2.00"),
                 QStringLiteral("NFCE_CSTAT, NFCE_RETORNO"),
                 QStringLiteral("539, 'Rejeicao: Duplicidade de NF-e ") + ChaveArquivo +
                     QStringLiteral("'"));
    // Steps 6 to 10.
    sql += Venda(150, Hoje, 505, 1, Chave(505), QStringLiteral("P505"), QStringLiteral("3.00"));
    sql += QStringLiteral("UPDATE VENDAS SET R04_NOME_CLIENTE = NULL WHERE COD_VEN = 150;\n");
    sql += Venda(151, Hoje, 506, 1, Chave(506), QStringLiteral("P506"), QStringLiteral("3.00"));
    sql += QStringLiteral("UPDATE VENDAS SET R04_NOME_CLIENTE = 'Cliente : JOAO' WHERE COD_VEN = "
                          "151;\nINSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) "
                          "VALUES (151, 2, -5);\n");
    sql += Venda(152, Hoje, 507, 1, Chave(507), QStringLiteral("P507"), QStringLiteral("3.00"),
                 QStringLiteral("NFCE_CSTAT"), QStringLiteral("101"));
    // The closings had stored the money of the receipt found cancelled and of
    // an authorised one.
    sql += QStringLiteral("INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                          "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 3, 152);\n"
                          "INSERT INTO NEWCAIXA_MOVIMENTOS (COD_EMP, COD_CAI, MODULO, VALOR, "
                          "COD_VEN) VALUES (1, 1, 'VENDA_PDV', 3, 150);\n");
    sql += QStringLiteral("INSERT INTO PRODUTOS_ALTERADOS (COD_PRO, DATA_HORA) VALUES (1, "
                          "CURRENT_TIMESTAMP);\n");
    m.sql(sql);
    CNPJEmitente = Cnpj;

    m.dm().ReparaNFCeEmitidas();
    m.dm().ReparaVendas();

    const auto linha = [&m](int cod, const char* colunas) {
        return m.linha(QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2")
                           .arg(QString::fromLatin1(colunas))
                           .arg(cod));
    };
    const auto conta = [&m](const QString& tabela, const char* coluna, int cod) {
        return m.linha(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3")
                           .arg(tabela, QString::fromLatin1(coluna))
                           .arg(cod));
    };
    // Step 1.
    EXPECT_EQ(linha(101, "NFCE_NUM, CHAVE_NFCE, NFCE_STATUS"),
              QStringLiteral("500|") + Chave(500) + QStringLiteral("|Autorizada"));
    const QStringList renumerada =
        linha(102, "NFCE_NUM, CHAVE_NFCE, NFCE_STATUS, OFFLINE").split(u'|');
    ASSERT_EQ(renumerada.size(), 4);
    EXPECT_GT(renumerada[0].toInt(), 507);
    EXPECT_EQ(renumerada[1].size(), 44);
    EXPECT_TRUE(renumerada[1].startsWith(QStringLiteral("000000000000000000000000000000000000")))
        << renumerada[1].toStdString();
    EXPECT_EQ(renumerada[2], QStringLiteral("Não enviada"));
    EXPECT_EQ(renumerada[3], QStringLiteral("1"));
    EXPECT_EQ(linha(103, "NFCE_NUM"), QStringLiteral("501"));
    EXPECT_EQ(linha(104, "COD_VEN"), QString());
    EXPECT_EQ(conta(QStringLiteral("ITENS_VENDA"), "COD_VEN", 104), QStringLiteral("0"));
    EXPECT_EQ(conta(QStringLiteral("VENDAS_FORMAS_PAGAMENTO"), "COD_VENDA", 104),
              QStringLiteral("0"));
    EXPECT_EQ(conta(QStringLiteral("ITENS_VENDA"), "COD_VEN", 102), QStringLiteral("1"));
    // Step 2: the first keeps 15, the next two get consecutive new numbers;
    // the authorised receipt of series 2 is left alone.
    EXPECT_EQ(linha(110, "NFCE_NUM, NFCE_STATUS"), QStringLiteral("15|Autorizada"));
    const QString s111 = linha(111, "NFCE_NUM, NFCE_STATUS, OFFLINE");
    const QString s112 = linha(112, "NFCE_NUM, NFCE_STATUS, OFFLINE");
    EXPECT_TRUE(s111.endsWith(QStringLiteral("|Não enviada|1"))) << s111.toStdString();
    EXPECT_EQ(s112.section(u'|', 0, 0).toInt(), s111.section(u'|', 0, 0).toInt() + 1);
    EXPECT_GT(s111.section(u'|', 0, 0).toInt(), 507);
    EXPECT_EQ(linha(113, "NFCE_NUM, NFCE_SERIE, NFCE_STATUS"), QStringLiteral("15|2|Autorizada"));
    // The next number of the terminal is above every number issued.
    EXPECT_GT(m.linha(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")).toInt(),
              m.linha(QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS")).toInt());
    // Step 3.
    EXPECT_EQ(linha(120, "COD_VEN"), QString());
    EXPECT_EQ(conta(QStringLiteral("ITENS_VENDA"), "COD_VEN", 120), QStringLiteral("0"));
    EXPECT_EQ(conta(QStringLiteral("VENDAS_FORMAS_PAGAMENTO"), "COD_VENDA", 120),
              QStringLiteral("0"));
    EXPECT_EQ(linha(121, "COD_VEN"), QStringLiteral("121"));
    // Step 4.
    EXPECT_EQ(linha(130, "TOTAL_VEN").toDouble(), 30.0);
    // Step 5: the key follows "[chNFe:"; a text without "[" is left as it is.
    EXPECT_EQ(linha(140, "CHAVE_NFCE, NFCE_CSTAT, OFFLINE, NFCE_CANCELADA"),
              ChaveArquivo + QStringLiteral("|100|1|N"));
    EXPECT_EQ(linha(141, "CHAVE_NFCE, NFCE_CSTAT"), QStringLiteral("<nulo>|539"));
    // Steps 6 to 10.
    EXPECT_EQ(linha(150, "R04_NOME_CLIENTE"), QStringLiteral("VENDA AO CONSUMIDOR"));
    EXPECT_EQ(linha(151, "R04_NOME_CLIENTE"), QStringLiteral("JOAO"));
    EXPECT_EQ(m.linha(QStringLiteral("SELECT VALOR FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = "
                                     "151 AND COD_FORMA = 2"))
                  .toDouble(),
              0.0);
    EXPECT_EQ(linha(152, "CANCELADA_VEN, NFCE_STATUS, NFCE_CANCELADA, EXPORTA_CANCELADA"),
              QStringLiteral("1|Cancelada|S|1"));
    // The cancelled receipt's money went back: the cash counts only the other.
    EXPECT_EQ(m.linha(QStringLiteral(
                  "SELECT CAST(LIST(COD_VEN) AS VARCHAR(100)) FROM NEWCAIXA_MOVIMENTOS "
                  "WHERE COALESCE(CANCELADO, 0) = 0")),
              QStringLiteral("150"));
    EXPECT_EQ(m.linha(QStringLiteral("SELECT COUNT(*) FROM PRODUTOS_ALTERADOS")),
              QStringLiteral("0"));

    // A repaired database gives nothing more to do.
    const QString antes = m.linhas(QStringLiteral("SELECT * FROM VENDAS ORDER BY COD_VEN"));
    m.dm().ReparaNFCeEmitidas();
    m.dm().ReparaVendas();
    EXPECT_EQ(m.linhas(QStringLiteral("SELECT * FROM VENDAS ORDER BY COD_VEN")), antes);
    velk::DefineRelogio({});
}

namespace {

// The sales the resend job takes up and the pending count of the sale screen:
// offline, not cancelled, without protocol, with a status code still to send.
const QString kPendentes = QStringLiteral(
    "SELECT LIST(COD_VEN) FROM (SELECT COD_VEN FROM VENDAS WHERE OFFLINE = 1 AND NFCE_CANCELADA "
    "<> 'S' AND NFCE_PROTOCOLO IS NULL AND NFCE_CSTAT NOT IN (100, 101, 386, 778, 218) AND "
    "COALESCE(NUM_ENVIOS, 0) <= 5 ORDER BY COD_VEN)");

} // namespace

// A renumbered sale leaves behind the protocol and status code of the receipt
// it was taken for, so the senders issue it under its new number; an
// authorised receipt keeps its number and is never deleted or renumbered by
// the number repair.
TEST(ReparosVendas, RenumeradaVaiParaOEnvioAutorizadaFica) {
    velk::FixaRelogio(QDateTime(Hoje, QTime(12, 0)));
    teste::MundoCompleto m;
    const QString pasta = velk::RaizVelk() + QStringLiteral("/transmitidas");
    const QDate ontem = Hoje.addDays(-1);
    const QDate velha = Hoje.addDays(-40);
    ArquivoAutorizado(pasta, ontem, Chave(600));
    const QString sem; // null
    const QString colunas = QStringLiteral("NFCE_CSTAT, OFFLINE, NFCE_CANCELADA");
    const auto estado = [](int cstat, int offline) {
        return QStringLiteral("%1, %2, 'N'").arg(cstat).arg(offline);
    };
    QString sql = QStringLiteral("UPDATE EMPRESA SET CNPJ_EMP = '%1';\n"
                                 "UPDATE PARAMETROS SET NFCE_PASTA_TRANSMITIDAS = '%2';\n"
                                 "UPDATE CAIXA SET NFCE_NUMERO = 10;\n")
                      .arg(Cnpj, pasta);
    // Step 1: 202 carries the key and protocol of 201's receipt but not its total.
    sql += Venda(201, ontem, 600, 1, Chave(600), QStringLiteral("P600"), QStringLiteral("30.00"),
                 colunas, estado(100, 0));
    sql += Venda(202, ontem, 600, 1, Chave(600), QStringLiteral("P600"), QStringLiteral("25.00"),
                 colunas, estado(100, 0));
    // Step 2: number 20 rejected for 210 (status 204), authorised for 211.
    sql += Venda(210, Hoje, 20, 1, Chave(20), sem, QStringLiteral("5.00"), colunas, estado(204, 1));
    sql += Venda(211, Hoje, 20, 1, Chave(21), QStringLiteral("P20"), QStringLiteral("5.00"),
                 colunas, estado(100, 0));
    // Step 2.2: two old sales numbered 30, the later one authorised.
    sql += Venda(230, velha, 30, 1, Chave(30), sem, QStringLiteral("6.00"), colunas, estado(0, 1));
    sql += Venda(231, velha, 30, 1, Chave(31), QStringLiteral("P30"), QStringLiteral("6.00"),
                 colunas, estado(100, 0));
    sql += ItensEPagamentos(230) + ItensEPagamentos(231);
    // Two rows of one authorised receipt (no file to tell them apart): the
    // copy is not issued again.
    sql += Venda(240, Hoje, 40, 1, Chave(40), QStringLiteral("P40"), QStringLiteral("7.00"),
                 colunas, estado(100, 0));
    sql += Venda(241, Hoje, 40, 1, Chave(40), QStringLiteral("P40"), QStringLiteral("7.00"),
                 colunas, estado(100, 0));
    m.sql(sql);
    CNPJEmitente = Cnpj;
    EXPECT_EQ(m.linha(kPendentes), QStringLiteral("210,230"));

    m.dm().ReparaNFCeEmitidas();

    const QString colunasVenda = QStringLiteral(
        "NFCE_NUM, CHAVE_NFCE, COALESCE(NFCE_PROTOCOLO, '-'), NFCE_CSTAT, NFCE_STATUS, OFFLINE");
    const auto linha = [&](int cod) {
        return m.linha(
            QStringLiteral("SELECT %1 FROM VENDAS WHERE COD_VEN = %2").arg(colunasVenda).arg(cod));
    };
    const int maior = 600;
    struct Renumerada {
        int cod;
        bool chaveProvisoria;
    };
    for (const Renumerada& r : {Renumerada{202, true}, Renumerada{210, false}}) {
        SCOPED_TRACE(r.cod);
        const QStringList c = linha(r.cod).split(u'|');
        ASSERT_EQ(c.size(), 6);
        EXPECT_GT(c[0].toInt(), maior);
        if (r.chaveProvisoria)
            EXPECT_TRUE(c[1].startsWith(QString(36, u'0'))) << c[1].toStdString();
        else
            EXPECT_EQ(c[1], Chave(20));
        EXPECT_EQ(c.mid(2), (QStringList{QStringLiteral("-"), QStringLiteral("0"),
                                         QStringLiteral("Não enviada"), QStringLiteral("1")}));
    }
    const struct {
        int cod;
        QString linha;
    } ficam[] = {
        {201, QStringLiteral("600|%1|P600|100|Autorizada|0").arg(Chave(600))},
        {211, QStringLiteral("20|%1|P20|100|Autorizada|0").arg(Chave(21))},
        {231, QStringLiteral("30|%1|P30|100|Autorizada|0").arg(Chave(31))},
        {240, QStringLiteral("40|%1|P40|100|Autorizada|0").arg(Chave(40))},
        {241, QStringLiteral("40|%1|P40|100|Autorizada|0").arg(Chave(40))},
    };
    for (const auto& f : ficam)
        EXPECT_EQ(linha(f.cod), f.linha) << f.cod;
    // The old unauthorised duplicate went, with its items and payments; the
    // authorised one kept its own.
    EXPECT_EQ(m.linha(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE COD_VEN = 230")),
              QStringLiteral("0"));
    EXPECT_EQ(m.linha(QStringLiteral("SELECT LIST(COD_VEN) FROM ITENS_VENDA WHERE COD_VEN IN "
                                     "(230, 231)")),
              QStringLiteral("231"));
    EXPECT_EQ(m.linha(QStringLiteral("SELECT LIST(COD_VENDA) FROM VENDAS_FORMAS_PAGAMENTO WHERE "
                                     "COD_VENDA IN (230, 231)")),
              QStringLiteral("231"));
    // Both renumbered sales are now what the resend job and the manager pick.
    EXPECT_EQ(m.linha(kPendentes), QStringLiteral("202,210"));
    EXPECT_GT(m.linha(QStringLiteral("SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1")).toInt(),
              m.linha(QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS")).toInt());

    // A second start changes nothing more.
    const QString antes = m.linhas(QStringLiteral("SELECT * FROM VENDAS ORDER BY COD_VEN"));
    m.dm().ReparaNFCeEmitidas();
    EXPECT_EQ(m.linhas(QStringLiteral("SELECT * FROM VENDAS ORDER BY COD_VEN")), antes);
    velk::DefineRelogio({});
}
