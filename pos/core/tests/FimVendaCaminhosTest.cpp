// Every end of a sale and its ways back, through the routines every road
// calls, with the start-up stock catch-up and the export to the back office
// run as the program runs them: the sale row, its items, its payments, the
// counting cash movements, the export mark, the back office's copy and its
// stock.
#include "MundoSincronia.h"
#include "UBanco.h"
#include "UDM.h"
#include "UFimVenda.h"
#include "URelogio.h"
#include "UVendasCaixaVELK.h"

#include <QDate>
#include <gtest/gtest.h>
#include <vector>

using teste::MundoSincronia;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

// Sale 1, NFC-e 301 of yesterday, two units of product 3 (the back office
// holds 90), paid 30,00 in cash with no change, its earlier closing's
// movement (10,00) no longer counted and this closing's (30,00) counted.
QString Venda(bool autorizada) {
    const QDate data = velk::Hoje().addDays(-1);
    return QStringLiteral(
               "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
               "COD_USU, COD_VEND, TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, "
               "CHAVE_NFCE, NFCE_CSTAT, NFCE_STATUS, NFCE_DATA_AUT, NFCE_PROTOCOLO, OFFLINE, "
               "NFCE_CANCELADA, EXPORTADO_VELK, STATUS_EXPORTA, EXPORTA_CANCELADA) VALUES (1, "
               "'%1', '%1 10:00:00', 1, 1, 1, 2, 1, 30, 0, 0, 301, 1, 'CHAVE1', %2, '%3', "
               "'%1 10:00:05', %4, %5, 'N', 'N', 0, 0);\n"
               "INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, "
               "VALOR_CUSTO, PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, COD_VEND, NOME_PRO_V, "
               "CFOP_VENDAS_CF_EST_V, CFOP_VENDAS_CF_FORA_V) VALUES (1, 3, 1, 1, 2, 15, 5, 'N', "
               "0, 0, 1, 'PRODUTO 3', 5102, 6108);\n"
               "INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (1, 1, "
               "30);\n"
               "INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (1, 2, "
               "0);\n"
               "INSERT INTO NEWCAIXA_MOVIMENTOS (COD_MOV, COD_EMP, COD_CAI, COD_USU, DESCRICAO, "
               "MODULO, COD_FORMA, VALOR, CANCELADO, COD_VEN) VALUES (1, 1, 1, 2, 'VENDA', "
               "'VENDA_PDV', 1, 10, 1, 1);\n"
               "INSERT INTO NEWCAIXA_MOVIMENTOS (COD_MOV, COD_EMP, COD_CAI, COD_USU, DESCRICAO, "
               "MODULO, COD_FORMA, VALOR, CANCELADO, COD_VEN) VALUES (1, 1, 1, 2, 'VENDA', "
               "'VENDA_PDV', 1, 30, 0, 1);\n")
        .arg(data.toString(Qt::ISODate))
        .arg(autorizada ? QStringLiteral("100") : QStringLiteral("NULL"))
        .arg(autorizada ? QStringLiteral("Autorizada") : QStringLiteral("Não enviada"))
        .arg(autorizada ? QStringLiteral("'135250000000001'") : QStringLiteral("NULL"))
        .arg(autorizada ? 0 : 1);
}

// What happens to the sale, in order.
enum class Passo {
    Estoque,     // the start-up's stock catch-up
    NaoEmitida,  // given up, its number left for voiding
    Autorizada,  // a consultation finds it authorised
    Cancelada,   // recorded cancelled without the event's file (as the start-up does)
    Inutilizada, // its number voided
    Pendente217, // a consultation finds the key unknown
    // A return of the stock cut between its two commits: the back office has
    // it, the terminal's mark still holds its proof.
    DevolucaoInterrompida,
    // A return cut before the back office committed: only the proof, of a
    // movement the back office never got.
    DevolucaoPerdida,
};

void Executa(MundoSincronia& w, Passo p, int& retomadas) {
    if (p == Passo::Estoque) {
        w.dm().SincronizaVendasVELK();
        return;
    }
    if (p == Passo::DevolucaoInterrompida || p == Passo::DevolucaoPerdida) {
        const QString prova =
            p == Passo::DevolucaoPerdida
                ? QStringLiteral("999999")
                : w.retaguarda(QStringLiteral("SELECT MAX(CONTREG) FROM ES WHERE TIPO = 'E'"));
        w.sqlTerminal(QStringLiteral("UPDATE VENDAS SET EXPORTA_CANCELADA = -%1 WHERE COD_VEN = 1;")
                          .arg(prova));
        return;
    }
    const QSqlDatabase db = w.dm().IBDatabase.Banco();
    const QDateTime hora(velk::Hoje(), QTime(11, 0));
    TTransacao t(db);
    switch (p) {
    case Passo::NaoEmitida:
        VendaNaoEmitida(db, 1, 301);
        break;
    case Passo::Autorizada:
        if (VendaAutorizada(db, 1, {100, QStringLiteral("Autorizado o uso da NF-e"), hora},
                            QStringLiteral("135250000000002")))
            ++retomadas;
        break;
    case Passo::Cancelada:
        VendaCancelada(db, 1, {101, QStringLiteral("Cancelamento de NF-e homologado"), hora});
        break;
    case Passo::Inutilizada:
        VendaInutilizada(db, 1, {102, QStringLiteral("Inutilização de número homologado"), hora},
                         QStringLiteral("135250000000003"));
        break;
    case Passo::Pendente217:
        VendaPendente(db, 1, TRespostaNFCe{217, QStringLiteral("Rejeição: NF-e não consta"), {}});
        break;
    case Passo::Estoque:
    case Passo::DevolucaoInterrompida:
    case Passo::DevolucaoPerdida:
        break;
    }
    t.Commit();
}

} // namespace

TEST(FimVenda, CadaFimESeuCaminhoDeVolta) {
    using P = Passo;
    const QString autorizada = QStringLiteral("0|N|0|Autorizada|100|135250000000002");
    const QString naoEmitida = QStringLiteral("1|N|1|Não enviada|-1|");
    const QString pagamentos = QStringLiteral("2|30");
    const struct {
        const char* nome;
        bool autorizada; // how the sale starts: authorised, or pending offline
        std::vector<Passo> passos;
        QString venda; // CANCELADA_VEN|NFCE_CANCELADA|OFFLINE|NFCE_STATUS|NFCE_CSTAT|NFCE_PROTOCOLO
        QString itens; // the items' VENDA_CANCELADA
        QString caixa; // counting movements: count|sum
        QString estoque; // product 3's ESTMEDIO in the back office
        QString copia;   // the back office's LANCNFCE1: CANCELADA_VEN|NFCE_STATUS
        int retomadas;   // VendaAutorizada brought a given-up sale back
        QString marcas;  // STATUS_EXPORTA|EXPORTA_CANCELADA, when checked
    } casos[] = {
        {"autorizada e cancelada",
         true,
         {P::Estoque, P::Cancelada, P::Estoque},
         QStringLiteral("1|S|0|Cancelada|101|135250000000001"),
         QStringLiteral("1"),
         QStringLiteral("0|<nulo>"),
         QStringLiteral("90"),
         QStringLiteral("1|Cancelada"),
         0,
         QString()},
        {"pendente e autorizada",
         false,
         {P::Estoque, P::Autorizada, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         0,
         QString()},
        {"pendente e não emitida",
         false,
         {P::Estoque, P::NaoEmitida, P::Estoque},
         naoEmitida,
         QStringLiteral("1"),
         QStringLiteral("0|<nulo>"),
         QStringLiteral("90"),
         QStringLiteral("1|Não enviada"),
         0,
         QString()},
        {"não emitida e autorizada, estoque devolvido",
         false,
         {P::Estoque, P::NaoEmitida, P::Estoque, P::Autorizada, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         1,
         QString()},
        {"não emitida antes da baixa e autorizada",
         false,
         {P::NaoEmitida, P::Estoque, P::Autorizada, P::Estoque, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         1,
         QString()},
        {"não emitida e autorizada antes da devolução",
         false,
         {P::Estoque, P::NaoEmitida, P::Autorizada, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         1,
         QString()},
        {"não emitida e 217",
         false,
         {P::Estoque, P::NaoEmitida, P::Estoque, P::Pendente217, P::Estoque},
         naoEmitida,
         QStringLiteral("1"),
         QStringLiteral("0|<nulo>"),
         QStringLiteral("90"),
         QStringLiteral("1|Não enviada"),
         0,
         QString()},
        {"não emitida, devolução interrompida depois do VELK, autorizada",
         false,
         {P::Estoque, P::NaoEmitida, P::Estoque, P::DevolucaoInterrompida, P::Autorizada,
          P::Estoque, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         1,
         QStringLiteral("1|0")},
        {"não emitida, devolução perdida antes do VELK, autorizada",
         false,
         {P::Estoque, P::NaoEmitida, P::DevolucaoPerdida, P::Autorizada, P::Estoque, P::Estoque},
         autorizada,
         QStringLiteral("0"),
         QStringLiteral("1|30"),
         QStringLiteral("88"),
         QStringLiteral("0|Autorizada"),
         1,
         QStringLiteral("1|0")},
        {"não emitida e inutilizada",
         false,
         {P::Estoque, P::NaoEmitida, P::Estoque, P::Inutilizada, P::Estoque},
         QStringLiteral("1|S|0|Inutilizada|102|135250000000003"),
         QStringLiteral("1"),
         QStringLiteral("0|<nulo>"),
         QStringLiteral("90"),
         QStringLiteral("1|Inutilizada"),
         0,
         QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        MundoSincronia w(Venda(c.autorizada));
        // What the back office held before: the sale exported as it started.
        SincronizaVendas(0);
        w.sqlTerminal(QStringLiteral("UPDATE VENDAS SET EXPORTADO_VELK = 'S' WHERE COD_VEN = 1;"));
        int retomadas = 0;
        for (const Passo p : c.passos)
            Executa(w, p, retomadas);
        EXPECT_EQ(retomadas, c.retomadas);
        EXPECT_EQ(s(w.terminal(QStringLiteral(
                      "SELECT CANCELADA_VEN, NFCE_CANCELADA, OFFLINE, NFCE_STATUS, "
                      "COALESCE(NFCE_CSTAT, -1), COALESCE(NFCE_PROTOCOLO, '') FROM VENDAS "
                      "WHERE COD_VEN = 1"))),
                  s(c.venda));
        EXPECT_EQ(s(w.terminal(QStringLiteral(
                      "SELECT LIST(DISTINCT VENDA_CANCELADA) FROM ITENS_VENDA WHERE COD_VEN = 1"))),
                  s(c.itens));
        // Payments stay with the sale whatever its end; the drawer counts
        // them only while it stands.
        EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT COUNT(*), SUM(VALOR) FROM "
                                              "VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = 1"))),
                  s(pagamentos));
        EXPECT_EQ(s(w.terminal(QStringLiteral(
                      "SELECT COUNT(*), SUM(VALOR) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = 1 AND "
                      "MODULO = 'VENDA_PDV' AND COALESCE(CANCELADO, 0) = 0"))),
                  s(c.caixa));
        EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                      "SELECT CAST(ESTMEDIO AS INTEGER) FROM PRODUTO WHERE CODIGO = 3"))),
                  s(c.estoque));
        if (!c.marcas.isEmpty()) {
            EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT STATUS_EXPORTA, EXPORTA_CANCELADA FROM "
                                                  "VENDAS WHERE COD_VEN = 1"))),
                      s(c.marcas));
        }
        // Every end reaches the back office as it is committed, not at the
        // next start.
        EXPECT_EQ(s(w.retaguarda(QStringLiteral(
                      "SELECT CANCELADA_VEN, NFCE_STATUS FROM LANCNFCE1 WHERE COD_VEN = 1"))),
                  s(c.copia));
        EXPECT_EQ(s(w.terminal(QStringLiteral("SELECT EXPORTADO_VELK FROM VENDAS WHERE COD_VEN = "
                                              "1"))),
                  "S");
    }
}
